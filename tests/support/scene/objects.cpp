/*
 * Models darts and a hand as flat polygons in board millimetres and paints them, with soft
 * shadows, over a float image of the board. The board is the plane z = 0 and the viewer is on the
 * negative side, so height above the board is -z. Builders append faces to a list; draw_objects
 * takes several such lists as layers, darkens the board first, then draws each layer and averages
 * them with equal weight, so a thing that moves between layers is smeared. Visibility comes from
 * painting faces from far to near, without a depth buffer, and object_at relies on the same order.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "scene/detail.h"

namespace arwk::scene::detail {

namespace {

const cv::Vec3d kSteel{0.62, 0.62, 0.64};
const cv::Vec3d kSkin{0.50, 0.62, 0.84};
const cv::Vec3d kSleeve{0.32, 0.22, 0.16};

// Sums the cross products of neighbouring corners, which gives the normal scaled by twice the area
// and does not depend on where the origin is. A face without area gets a normal toward the viewer
// instead of a division by zero.
cv::Vec3d face_normal(const std::vector<cv::Vec3d>& p) {
  cv::Vec3d n(0, 0, 0);
  for (size_t i = 0; i < p.size(); ++i) n += p[i].cross(p[(i + 1) % p.size()]);
  double len = cv::norm(n);
  return len > 1e-12 ? n / len : cv::Vec3d(0, 0, -1);
}

// The mean of the corners; the list must not be empty.
cv::Vec3d centroid(const std::vector<cv::Vec3d>& p) {
  cv::Vec3d c(0, 0, 0);
  for (const auto& q : p) c += q;
  return c / static_cast<double>(p.size());
}

// Turns the polygon so that its normal points away from inside.
void orient(std::vector<cv::Vec3d>& p, const cv::Vec3d& inside) {
  // project_faces drops one-sided faces that point away from the eye, so a wrong winding would
  // leave a hole in the body.
  if (face_normal(p).dot(centroid(p) - inside) < 0) std::reverse(p.begin(), p.end());
}

// Gives two unit vectors u and w at right angles to the axis and to each other, turned about it by
// spin_deg. The axis must have unit length.
void basis(const cv::Vec3d& axis, double spin_deg, cv::Vec3d& u, cv::Vec3d& w) {
  // An axis close to y would make the cross product with the y reference nearly vanish, so x takes
  // over there.
  cv::Vec3d ref = std::abs(axis[1]) < 0.9 ? cv::Vec3d(0, -1, 0) : cv::Vec3d(1, 0, 0);
  u = cv::normalize(axis.cross(ref));
  w = axis.cross(u);
  double s = spin_deg * CV_PI / 180.0;
  cv::Vec3d u2 = std::cos(s) * u + std::sin(s) * w;
  w = axis.cross(u2);
  u = u2;
}

// One point of a lathe outline: s is the distance along the axis, r the distance from it.
struct ProfilePoint {
  double s, r;
};

// A surface of revolution about the axis through origin along a.
void lathe(const cv::Vec3d& origin, const cv::Vec3d& a, const cv::Vec3d& u, const cv::Vec3d& w,
           const std::vector<ProfilePoint>& prof, const cv::Vec3d& albedo, Material m,
           int object, int segments, std::vector<Face>& faces) {
  // Each pair of neighbouring outline points makes a ring of quads, so three points and 10
  // segments give 20 faces. The ends stay open.
  for (size_t i = 0; i + 1 < prof.size(); ++i) {
    for (int k = 0; k < segments; ++k) {
      double p0 = 2 * CV_PI * k / segments, p1 = 2 * CV_PI * (k + 1) / segments;
      auto at = [&](const ProfilePoint& q, double phi) {
        return origin + q.s * a + q.r * (std::cos(phi) * u + std::sin(phi) * w);
      };
      Face f;
      f.points = {at(prof[i], p0), at(prof[i], p1), at(prof[i + 1], p1), at(prof[i + 1], p0)};
      f.albedo = albedo;
      f.material = m;
      f.object = object;
      // The axis point halfway along the band counts as the inside.
      orient(f.points, origin + 0.5 * (prof[i].s + prof[i + 1].s) * a);
      faces.push_back(std::move(f));
    }
  }
}

// e0, e1 and e2 are the half axes as vectors, with the poles at plus and minus e2. The faces get
// the skin material and the hand's object number, so this serves the hand alone.
void ellipsoid(const cv::Vec3d& c, const cv::Vec3d& e0, const cv::Vec3d& e1, const cv::Vec3d& e2,
               const cv::Vec3d& albedo, std::vector<Face>& faces, int lat = 7, int lon = 12) {
  auto at = [&](int i, int j) {
    double th = CV_PI * i / lat, ph = 2 * CV_PI * j / lon;
    return c + std::cos(th) * e2 + std::sin(th) * (std::cos(ph) * e0 + std::sin(ph) * e1);
  };
  for (int i = 0; i < lat; ++i)
    for (int j = 0; j < lon; ++j) {
      Face f;
      // At the poles one edge of the quad shrinks to a point, so these rows are triangles.
      if (i == 0)
        f.points = {at(0, 0), at(1, j), at(1, j + 1)};
      else if (i == lat - 1)
        f.points = {at(i, j), at(i, j + 1), at(lat, 0)};
      else
        f.points = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
      f.albedo = albedo;
      f.material = Material::skin;
      f.object = kHandObject;
      orient(f.points, c);
      faces.push_back(std::move(f));
    }
}

// An open cone from p0 to p1, closed at p1 by a rounded cap. The p0 end stays open and has to sit
// inside or against another part. The two points must differ, since the axis is divided by its
// length.
void limb(const cv::Vec3d& p0, double r0, const cv::Vec3d& p1, double r1, std::vector<Face>& faces) {
  cv::Vec3d a = p1 - p0;
  double len = cv::norm(a);
  a /= len;
  cv::Vec3d u, w;
  basis(a, 0.0, u, w);
  lathe(p0, a, u, w, {{0.0, r0}, {len, r1}}, kSkin, Material::skin, kHandObject, 12, faces);
  ellipsoid(p1, r1 * u, r1 * w, r1 * a, kSkin, faces, 4, 10);
}

// Weights for diffuse light and highlight, the highlight's exponent, and a glow that is added to
// the ambient light.
struct Shading {
  double kd, ks, shininess, glow;
};

Shading material_shading(Material m) {
  switch (m) {
    case Material::metal: return {0.55, 0.9, 40.0, 0.22};
    case Material::plastic: return {0.9, 0.3, 25.0, 0.0};
    case Material::skin: return {0.95, 0.08, 12.0, 0.22};
    case Material::matte: break;
  }
  // Matte leaves the switch and ends up here.
  return {1.0, 0.04, 8.0, 0.08};
}

// One colour for the whole face, computed at p. The normal must already point to the eye's side,
// as project_faces arranges.
cv::Vec3d lit_colour(const Face& f, const cv::Vec3d& n, const cv::Vec3d& p, const cv::Vec3d& eye,
                     const Light& light, const std::vector<Lamp>& ls) {
  Shading s = material_shading(f.material);
  cv::Vec3d v = cv::normalize(eye - p);
  double diffuse = 0.0, glint = 0.0;
  for (const Lamp& l : ls) {
    cv::Vec3d ld = cv::normalize(l.position - p);
    diffuse += l.weight * std::max(0.0, n.dot(ld));
    // The highlight peaks where the normal lies halfway between lamp and eye.
    glint += l.weight * std::pow(std::max(0.0, n.dot(cv::normalize(ld + v))), s.shininess);
  }
  // For matte with strength 1, ambient 0.4 and diffuse 0.5 this is 0.4 + 0.08 + 1.25 * 0.5 * 0.6 =
  // 0.855.
  double k = light.strength * (light.ambient + s.glow + 1.25 * s.kd * diffuse * (1.0 - light.ambient));
  // The highlight is added equally to the three channels, so it is white whatever the albedo.
  return f.albedo * k + cv::Vec3d::all(light.strength * s.ks * glint);
}

// Shadow-casting lamp: the ceiling lamp, or for a ring light a faint frontal one.
struct ShadowLamp {
  cv::Vec3d position;
  // The size sets how soft the edge gets with height; the strength is the largest share of light
  // the shadow removes.
  double size_mm, strength;
  double max_height_mm = 1e9;  // faces higher above the board cast no shadow of this lamp
};

std::vector<ShadowLamp> shadow_lamps(const Light& light) {
  if (light.kind == LightKind::ceiling) return {{light.position_mm, light.size_mm, 0.8 * (1.0 - light.ambient)}};
  if (light.kind == LightKind::daylight) return {{light.position_mm, light.size_mm, 0.75 * (1.0 - light.ambient)}};
  if (light.shadow_per_lamp) {
    // Every other lamp of the ring, each blocking its share of the direct light.
    std::vector<ShadowLamp> out;
    const std::vector<Lamp> ls = lamps(light);
    // The strength is divided by the full lamp count: 12 lamps at ambient 0.4 give six shadows of
    // 1.8 * 0.6 / 12 = 0.09 each.
    for (size_t i = 0; i < ls.size(); i += 2)
      // A lamp this close throws the shadow of a dart's rear far across the wall; only the
      // parts well below the lamp are kept.
      out.push_back({ls[i].position, 40.0, 1.8 * (1.0 - light.ambient) / static_cast<double>(ls.size()),
                     0.5 * -ls[i].position[2]});
    return out;
  }
  return {{{0.0, -300.0, -2500.0}, 1400.0, 0.22}};
}

// Local scale of the projection: the square root of the pixel area that one square millimetre
// parallel to the board covers. Steps of 2 px and 1.5 px at right angles give about 1.73.
double px_per_mm(const SceneCamera& cam, const cv::Vec3d& p) {
  cv::Point2d a = cam.project(p), bx = cam.project(p + cv::Vec3d(1, 0, 0)),
              by = cam.project(p + cv::Vec3d(0, 1, 0));
  cv::Point2d dx = bx - a, dy = by - a;
  return std::sqrt(std::abs(dx.x * dy.y - dx.y * dy.x));
}

cv::Rect clip(const cv::Rect& r, const cv::Size& s) { return r & cv::Rect(0, 0, s.width, s.height); }

// Gaussian blur; wide kernels run on a reduced copy.
void soft_blur(cv::Mat& m, double sigma) {
  // The reduction keeps the remaining sigma at 2.5 or more: sigma 10 gives f = 4 and a blur of 2.5
  // on the quarter-size copy. Below sigma 5, or on small images, the blur runs directly.
  int f = static_cast<int>(sigma / 2.5);
  if (f < 2 || m.cols < 4 * f || m.rows < 4 * f) {
    cv::GaussianBlur(m, m, cv::Size(0, 0), sigma);
    return;
  }
  cv::Mat small;
  cv::resize(m, small, cv::Size(m.cols / f, m.rows / f), 0, 0, cv::INTER_AREA);
  cv::GaussianBlur(small, small, cv::Size(0, 0), sigma / f);
  cv::resize(small, m, m.size(), 0, 0, cv::INTER_LINEAR);
}

// Throws each face from the lamp onto the board plane, sorts the faces by height and blurs each
// height group by its own amount, so a shadow is sharp near the tip and soft toward the rear.
void draw_shadow(cv::Mat& image, const SceneCamera& cam, const ShadowLamp& sl,
                 const std::vector<std::vector<Face>>& layers) {
  // Upper limits of the height groups in mm, with a typical height for each below. A face at 30 mm
  // falls in group 1, as does one at exactly 18.
  const double bins[] = {18.0, 45.0, 80.0, 1e9};
  const double centres[] = {8.0, 30.0, 62.0, 100.0};
  struct Poly {
    std::vector<cv::Point2d> pts;
    int bin;
  };
  std::vector<Poly> polys;
  // A negative width marks a box that has no point yet.
  cv::Rect2d box(0, 0, -1, -1);
  cv::Vec3d anchor(0, 0, 0);
  int n_anchor = 0;
  for (const auto& layer : layers)
    for (const Face& f : layer) {
      Poly poly;
      double h = -centroid(f.points)[2];
      if (h > sl.max_height_mm) continue;
      poly.bin = static_cast<int>(std::upper_bound(std::begin(bins), std::end(bins), h) - std::begin(bins));
      bool ok = true;
      for (const auto& q : f.points) {
        // A corner level with the lamp or behind it throws no shadow on the board, and the
        // division below would blow up or change sign. One such corner drops the whole face.
        if (q[2] <= sl.position[2] + 1.0) { ok = false; break; }
        // Stretches the ray from the lamp until z = 0: a lamp at -2000 and a corner at -100 give s
        // = 2000 / 1900, about 1.05.
        double s = (0.0 - sl.position[2]) / (q[2] - sl.position[2]);
        cv::Vec3d g = sl.position + s * (q - sl.position);
        cv::Vec3d cq = cam.R * g + cam.t;
        if (cq[2] < 1.0) { ok = false; break; }
        cv::Point2d px = cam.project(g);
        poly.pts.push_back(px);
        box = box.width < 0 ? cv::Rect2d(px, cv::Size2d(0, 0)) : (box | cv::Rect2d(px, cv::Size2d(1e-6, 1e-6)));
      }
      if (!ok) continue;
      // The mean foot point on the board; scale and lamp distance are taken there once for the
      // whole shadow.
      anchor += cv::Vec3d(f.points[0][0], f.points[0][1], 0.0);
      ++n_anchor;
      polys.push_back(std::move(poly));
    }
  if (polys.empty()) return;
  anchor /= n_anchor;
  double ppm = px_per_mm(cam, anchor);
  double dist = cv::norm(sl.position - anchor);
  double sigma[4];
  // Lamp size times height over distance, in pixels: size 300, height 30, distance 1500 and 2 px
  // per mm give 0.45 * 300 * 30 / 1500 * 2 = 5.4. The floor keeps contact shadows from having hard
  // edges.
  for (int i = 0; i < 4; ++i) sigma[i] = std::max(0.7, 0.45 * sl.size_mm * centres[i] / dist * ppm);
  // The last group has the widest blur, so three of its sigmas leave room for the others too.
  int pad = static_cast<int>(std::ceil(3.0 * sigma[3])) + 2;
  cv::Rect roi(static_cast<int>(std::floor(box.x)) - pad, static_cast<int>(std::floor(box.y)) - pad,
               static_cast<int>(std::ceil(box.width)) + 2 * pad, static_cast<int>(std::ceil(box.height)) + 2 * pad);
  roi = clip(roi, image.size());
  if (roi.empty()) return;
  cv::Mat total(roi.size(), CV_32F, cv::Scalar(0));
  const double weight = 1.0 / layers.size();
  for (int b = 0; b < 4; ++b) {
    cv::Mat mask(roi.size(), CV_32F, cv::Scalar(0));
    bool any = false;
    for (const Poly& p : polys) {
      if (p.bin != b) continue;
      std::vector<cv::Point> ip;
      // Corners are in quarter pixels, which must match the 2 fractional bits given to
      // fillConvexPoly.
      for (const auto& q : p.pts)
        ip.emplace_back(cvRound((q.x - roi.x) * 4.0), cvRound((q.y - roi.y) * 4.0));
      cv::fillConvexPoly(mask, ip, cv::Scalar(1.0), cv::LINE_AA, 2);
      any = true;
    }
    if (!any) continue;
    soft_blur(mask, sigma[b]);
    cv::max(total, mask * weight, total);
  }
  // Shadows of separate darts overlap as the darker of the two, not as a sum.
  cv::Mat factor = 1.0 - sl.strength * cv::min(total, 1.0);
  // A view into the image, so the merge below writes straight into it.
  cv::Mat target = image(roi);
  std::vector<cv::Mat> ch;
  cv::split(target, ch);
  for (auto& c : ch) c = c.mul(factor);
  cv::merge(ch, target);
}

void draw_shadows(cv::Mat& image, const SceneCamera& cam, const Light& light,
                  const std::vector<std::vector<Face>>& layers) {
  // Each lamp darkens what the ones before left, so factors multiply: two of 0.91 leave about
  // 0.83.
  for (const ShadowLamp& sl : shadow_lamps(light)) draw_shadow(image, cam, sl, layers);
}

struct Projected {
  std::vector<cv::Point2d> pts;
  double depth;
  cv::Vec3d colour;
  int object;
  float opacity = 1.0f;
};

// Culls, lights and projects the faces, and returns them sorted from far to near. A face with any
// corner less than 5 mm in front of the camera is dropped whole, not clipped.
std::vector<Projected> project_faces(const SceneCamera& cam, const Light& light,
                                     const std::vector<Lamp>& ls, const std::vector<Face>& faces) {
  const cv::Vec3d eye = cam.centre_mm();
  std::vector<Projected> out;
  out.reserve(faces.size());
  for (const Face& f : faces) {
    cv::Vec3d c = centroid(f.points);
    cv::Vec3d n = face_normal(f.points);
    cv::Vec3d toward = eye - c;
    if (n.dot(toward) < 0) {
      if (!f.two_sided) continue;
      // A thin sheet seen from behind is lit on the side that faces the eye.
      n = -n;
    }
    Projected p;
    bool ok = true;
    for (const auto& q : f.points) {
      cv::Vec3d cq = cam.R * q + cam.t;
      if (cq[2] < 5.0) { ok = false; break; }
      p.pts.push_back(cam.project(q));
    }
    if (!ok) continue;
    p.depth = cv::norm(toward);
    p.colour = lit_colour(f, n, c, eye, light, ls);
    p.object = f.object;
    p.opacity = static_cast<float>(f.opacity);
    out.push_back(std::move(p));
  }
  // Painting in this order lets near faces cover far ones. It compares one distance per face, so
  // it suits small faces better than long ones that cross.
  std::sort(out.begin(), out.end(), [](const Projected& a, const Projected& b) { return a.depth > b.depth; });
  return out;
}

}  // namespace

// The axis runs from the tip to the rear. With no tilt it is (0, 0, -1), straight out of the
// board; tilt leans the rear toward tilt_toward_deg.
DartPose stuck_pose(const Dart& d) {
  double t = d.tilt_deg * CV_PI / 180.0;
  cv::Point2d dir = board_point(1.0, d.tilt_toward_deg);
  cv::Vec3d axis = std::sin(t) * cv::Vec3d(dir.x, dir.y, 0.0) + std::cos(t) * cv::Vec3d(0, 0, -1);
  return {{d.tip_mm.x, d.tip_mm.y, 0.0}, cv::normalize(axis), d.spin_deg};
}

// Places the parts by their distance from the tip along the axis, so a longer part pushes back
// what follows it. With a point of 25, a barrel of 50 and a shaft of 35 mm, the barrel ends at 75,
// the shaft at 110, and the flights start at 90. The axis must have unit length.
void add_dart_faces(const DartStyle& st, const DartPose& pose, int object, std::vector<Face>& faces) {
  cv::Vec3d u, w;
  basis(pose.axis, pose.spin_deg, u, w);
  const cv::Vec3d& a = pose.axis;
  const double P = st.point_length_mm, L = st.barrel_length_mm, R = st.barrel_radius_mm;
  lathe(pose.tip, a, u, w, {{0.0, 0.32}, {3.0, 0.75}, {P, 1.15}}, st.point_bgr, Material::metal, object, 10, faces);
  // Starts with the radius at which the point ends, 1.15, so no gap shows; barrel and shaft meet
  // at 2.3 in the same way.
  std::vector<ProfilePoint> barrel{{P, 1.15}, {P + 1.5, 2.5}, {P + 6.0, R}};
  // Cuts a groove 0.35 mm deep every 2.6 mm. Stopping 10 mm before the end keeps the last groove,
  // 1.3 mm long, ahead of the taper that begins 7 mm before it.
  for (double s = P + 8.0; s < P + L - 10.0; s += 2.6) {
    barrel.push_back({s, R});
    barrel.push_back({s + 0.3, R - 0.35});
    barrel.push_back({s + 1.0, R - 0.35});
    barrel.push_back({s + 1.3, R});
  }
  barrel.push_back({P + L - 7.0, R});
  barrel.push_back({P + L, 2.3});
  lathe(pose.tip, a, u, w, barrel, st.barrel_bgr, Material::metal, object, 16, faces);
  const double B = P + L, S = st.shaft_length_mm;
  lathe(pose.tip, a, u, w, {{B, 2.3}, {B + 3.0, 2.2}, {B + S - 2.0, 2.35}, {B + S, 2.7}}, st.shaft_bgr,
        Material::plastic, object, 12, faces);
  const double F0 = B + S - 20.0, FL = st.flight_length_mm, sp = st.flight_span_mm;
  for (int k = 0; k < 4; ++k) {
    double phi = CV_PI / 2 * k;
    cv::Vec3d e = std::cos(phi) * u + std::sin(phi) * w;
    auto at = [&](double s, double r) { return pose.tip + s * a + r * e; };
    // A wing has no thickness, so it must be two-sided or it would vanish when seen from behind.
    auto wing = [&](std::vector<cv::Vec3d> pts, const cv::Vec3d& col) {
      Face f;
      f.points = std::move(pts);
      f.albedo = col;
      f.material = Material::matte;
      f.two_sided = true;
      f.object = object;
      f.opacity = st.flight_opacity;
      faces.push_back(std::move(f));
    };
    if (st.slim_flight) {
      // A slim wing: a long, narrow kite.
      const double sl = 0.62 * sp, tail = F0 + 1.15 * FL;
      wing({at(F0, 2.6), at(F0 + 0.55 * FL, sl), at(tail, sl), at(tail, 2.6)}, st.flight_bgr);
      wing({at(F0 + 0.55 * FL, 0.75 * sl), at(F0 + 0.55 * FL, sl), at(tail, sl), at(tail, 0.75 * sl)}, st.flight_accent_bgr);
      continue;
    }
    double front = F0 + 0.4 * FL;
    wing({at(F0, 2.6), at(F0 + 0.34 * FL, sp), at(front, sp), at(front, 2.6)}, st.flight_bgr);
    // Behind the front part the wing is split at 0.58 of the span, so the flight colour and the
    // accent strip meet without overlapping.
    wing({at(front, 2.6), at(front, 0.58 * sp), at(F0 + FL, 0.58 * sp), at(F0 + FL, 2.6)}, st.flight_bgr);
    wing({at(front, 0.58 * sp), at(front, sp), at(F0 + FL, sp), at(F0 + FL, 0.58 * sp)}, st.flight_accent_bgr);
  }
}

void add_hand_faces(const cv::Vec3d& grip, const cv::Vec3d& toward, std::vector<Face>& faces,
                    const cv::Vec3d& hang) {
  cv::Vec3d a = cv::normalize(toward);
  // Removes the part of hang along a, which leaves down at right angles to it. The fixed direction
  // serves when hang is zero or parallel to a.
  cv::Vec3d down = hang - a * a.dot(hang);
  down = cv::norm(down) > 1e-6 ? cv::normalize(down) : cv::Vec3d(1, 0, 0);
  cv::Vec3d side = a.cross(down);
  // Palm below the grip, back of the hand away from the board.
  cv::Vec3d palm = grip + 34.0 * a + 62.0 * down;
  ellipsoid(palm, 40.0 * side, 17.0 * a, 46.0 * down, kSkin, faces, 8, 14);
  cv::Vec3d top = palm - 40.0 * down;
  // Index and middle finger reach up to the barrel, bending toward the board.
  for (double off : {-9.0, 9.0}) {
    cv::Vec3d knuckle = top + off * side + 4.0 * a;
    cv::Vec3d mid = knuckle - 26.0 * down - 10.0 * a + 0.3 * off * side;
    // The next limb starts at the same point with the same radius, so the cap at mid hides the
    // joint.
    limb(knuckle, 9.0, mid, 8.0, faces);
    limb(mid, 8.0, grip + 0.7 * off * side - 6.0 * a + 2.0 * down, 7.0, faces);
  }
  // Ring and little finger curled in front of the palm.
  for (double off : {24.0, 36.0}) {
    cv::Vec3d knuckle = top + off * side + 2.0 * a + 6.0 * down;
    limb(knuckle, 8.0, knuckle - 16.0 * down - 14.0 * a, 7.0, faces);
    limb(knuckle - 16.0 * down - 14.0 * a, 7.0, knuckle - 4.0 * down - 24.0 * a, 6.5, faces);
  }
  // Thumb from the far side of the palm to the barrel.
  cv::Vec3d base = palm - 34.0 * side - 12.0 * down - 6.0 * a;
  limb(base, 12.0, base - 22.0 * down + 6.0 * side - 8.0 * a, 10.0, faces);
  limb(base - 22.0 * down + 6.0 * side - 8.0 * a, 10.0, grip - 8.0 * side + 2.0 * down - 4.0 * a, 8.0, faces);
  // Wrist, forearm and sleeve hang down and away from the board.
  cv::Vec3d wrist = palm + 44.0 * down + 6.0 * a;
  cv::Vec3d cuff = wrist + 160.0 * down + 25.0 * a;
  limb(wrist, 27.0, cuff, 33.0, faces);
  // limb paints skin, so the faces added from this index on are recoloured as sleeve afterwards.
  size_t first = faces.size();
  limb(cuff - 8.0 * down, 44.0, cuff + 420.0 * down + 70.0 * a, 52.0, faces);
  for (size_t i = first; i < faces.size(); ++i) {
    faces[i].albedo = kSleeve;
    faces[i].material = Material::matte;
  }
}

void draw_objects(cv::Mat& image, const SceneCamera& cam, const Light& light,
                  const std::vector<std::vector<Face>>& layers) {
  if (layers.empty()) return;
  // Shadows go in before the faces, so they darken the board but not the darts or the hand.
  draw_shadows(image, cam, light, layers);
  const std::vector<Lamp> ls = lamps(light);
  std::vector<std::vector<Projected>> projected;
  cv::Rect2d box(0, 0, -1, -1);
  for (const auto& layer : layers) {
    projected.push_back(project_faces(cam, light, ls, layer));
    for (const auto& p : projected.back())
      for (const auto& q : p.pts)
        box = box.width < 0 ? cv::Rect2d(q, cv::Size2d(0, 0)) : (box | cv::Rect2d(q, cv::Size2d(1e-6, 1e-6)));
  }
  if (box.width < 0) return;
  cv::Rect roi(static_cast<int>(std::floor(box.x)) - 2, static_cast<int>(std::floor(box.y)) - 2,
               static_cast<int>(std::ceil(box.width)) + 5, static_cast<int>(std::ceil(box.height)) + 5);
  roi = clip(roi, image.size());
  if (roi.empty()) return;
  // Each pixel has 3 x 3 samples, and corners are given in eighths of a sample.
  const int S = 3, shift = 3;
  // Faces are drawn as indices into a supersampled buffer, then each pixel averages the
  // colours of its samples: sharp, antialiased edges at little memory.
  thread_local cv::Mat ids_store;
  cv::Mat colour_sum(roi.size(), CV_32FC3, cv::Scalar::all(0)), alpha_sum(roi.size(), CV_32F, cv::Scalar(0));
  for (const auto& faces : projected) {
    const int w = roi.width * S, h = roi.height * S;
    // The buffer is kept per thread and just grows; each layer uses its top-left part.
    if (ids_store.rows < h || ids_store.cols < w)
      ids_store.create(std::max(h, ids_store.rows), std::max(w, ids_store.cols), CV_16U);
    cv::Mat ids = ids_store(cv::Rect(0, 0, w, h));
    // The buffer still holds the ids of earlier drawing.
    ids.setTo(cv::Scalar(0));
    // Id 0 means no face, so ids start at 1 and must fit in 16 bits.
    const size_t n = std::min<size_t>(faces.size(), 65534);
    for (size_t i = 0; i < n; ++i) {
      std::vector<cv::Point> ip;
      // The middle of a pixel lands on its middle sample: q.x equal to roi.x gives 0.5 * 3 - 0.5 =
      // 1, out of samples 0 to 2.
      for (const auto& q : faces[i].pts)
        ip.emplace_back(cvRound(((q.x - roi.x + 0.5) * S - 0.5) * (1 << shift)),
                        cvRound(((q.y - roi.y + 0.5) * S - 0.5) * (1 << shift)));
      // A nearer face overwrites the ids of farther ones. Lines must not be antialiased here,
      // since a mixture of two ids would name a third face.
      cv::fillConvexPoly(ids, ip, cv::Scalar(static_cast<double>(i + 1)), cv::LINE_8, shift);
    }
    for (int y = 0; y < roi.height; ++y) {
      cv::Vec3f* c = colour_sum.ptr<cv::Vec3f>(y);
      float* a = alpha_sum.ptr<float>(y);
      for (int j = 0; j < S; ++j) {
        const unsigned short* row = ids.ptr<unsigned short>(y * S + j);
        for (int x = 0; x < roi.width; ++x)
          for (int i = 0; i < S; ++i) {
            unsigned short id = row[x * S + i];
            if (!id) continue;
            const cv::Vec3d& col = faces[id - 1].colour;
            // A clear face lets the board behind show through.
            const float op = faces[id - 1].opacity;
            // The colour is summed already multiplied by its opacity. A sample knows just its
            // front face, so behind a clear flight the board shows, not another part of the dart.
            c[x] += cv::Vec3f(static_cast<float>(col[0]), static_cast<float>(col[1]), static_cast<float>(col[2])) * op;
            a[x] += op;
          }
      }
    }
  }
  // Averages over samples and layers: with four layers, a pixel that an opaque face covers in one
  // of them gets 9 / 36 = 0.25.
  const float inv = 1.0f / static_cast<float>(projected.size() * S * S);
  cv::Mat target = image(roi);
  for (int y = 0; y < roi.height; ++y) {
    cv::Vec3f* t = target.ptr<cv::Vec3f>(y);
    const cv::Vec3f* c = colour_sum.ptr<cv::Vec3f>(y);
    const float* a = alpha_sum.ptr<float>(y);
    for (int x = 0; x < roi.width; ++x) {
      float al = std::min(1.0f, a[x] * inv);
      // The colour sum carries its opacity already, so it is added without a second factor al.
      t[x] = t[x] * (1.0f - al) + c[x] * inv;
    }
  }
}

// Returns the object of the nearest face that contains the pixel, edges included, or -1. Clear
// faces count like solid ones. The default light is there because project_faces needs one; the
// colours are not used.
int object_at(const SceneCamera& cam, const std::vector<Face>& faces, cv::Point2d pixel) {
  Light none;
  std::vector<Lamp> ls = lamps(none);
  std::vector<Projected> proj = project_faces(cam, none, ls, faces);
  // The list runs from far to near, so walking it backwards meets the front face first.
  for (auto it = proj.rbegin(); it != proj.rend(); ++it) {
    std::vector<cv::Point2f> c(it->pts.begin(), it->pts.end());
    if (cv::pointPolygonTest(c, cv::Point2f(pixel), false) >= 0) return it->object;
  }
  return -1;
}

}  // namespace arwk::scene::detail
