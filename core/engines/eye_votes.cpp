/*
 * Turns one camera's line votes and eye candidates into a single election by clustering. Both
 * inputs become records in one list, lines first; votes of the same field lying close together on
 * the board form clusters, ranked by size and then by summed weight. A line reaching past a gap
 * can overrule a top cluster that holds no line, and a tie between fields is parted by the
 * switchable tie rules or ends as UNRESOLVED. Clusters are index lists into the votes, so the vote
 * list must not change once clustering has begun.
 */
#include "engines/eye_votes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engines/path_switches.h"

namespace arwk {

namespace {

constexpr double kClusterRadiusMm = 6.0;
constexpr double kMinEyeQuality = 0.5;
constexpr double kMinGeometryLength = 0.5;
// A line of pixel error below 1 px (weight 1 / (1 + 0.5 · e)).
constexpr double kGapLineMinWeight = 2.0 / 3.0;
// Least downward part of a line's unit direction. Image y grows downward, so 0.3 admits axes
// pointing at least about 17 degrees below the horizontal.
constexpr double kGapMinDownward = 0.3;
constexpr double kGapMinAlongPx = 12.0;
constexpr double kGapMaxAcrossPx = 5.0;
constexpr double kLineTieBonus = 0.001;
constexpr const char* kTieToFieldPath = "MONO_TIE_TO_THE_FIELD_OF_MOST_VOTES";
constexpr const char* kFarthestGapLinePath = "MONO_LINE_BEYOND_GAP_FARTHEST";
constexpr const char* kGapLineNotOnShadowPath = "MONO_LINE_ENDING_ON_SHADOW_NOT_PAST_EYES";
constexpr const char* kTieAheadPath = "MONO_TIE_TO_THE_CLUSTER_AHEAD_ON_AXIS";
constexpr double kTieAheadMinPx = 4.0;

// One vote of either kind, with point in board millimetres and image_point in pixels. Only lines
// fill direction, so has_geometry means a usable axis on a line but just a known image point on an
// eye.
struct EyeVote {
  Point2d point;
  std::string field;
  std::string source;
  double weight = 0.0;
  bool is_line = false;
  Point2d image_point{0.0, 0.0};
  Point2d direction{0.0, 0.0};
  bool has_geometry = false;
  double shadow_walk_px = 0.0;  // how far the line's tip walk went on along shadow
};

using Cluster = std::vector<size_t>;

double distance(const Point2d& a, const Point2d& b) {
  return std::hypot(a.first - b.first, a.second - b.second);
}

std::vector<EyeVote> line_votes(const json& view_observation) {
  std::vector<EyeVote> votes;
  const auto list = view_observation.find("votes");
  if (list == view_observation.end() || !list->is_array()) return votes;
  for (const json& v : *list) {
    // Abstaining votes are skipped before their other keys are read, so they need no point or
    // field.
    if (v.at("abstention").get<bool>()) continue;
    EyeVote e;
    e.point = point_from_json(v.at("point"));
    e.field = v.at("field").get<std::string>();
    e.source = "line";
    // An error of 0 px weighs 1, 1 px weighs 0.667 and 2 px weighs 0.5; the strict test of the gap
    // rule therefore shuts out a line at exactly 1 px.
    e.weight = 1.0 / (1.0 + 0.5 * v.at("pixel_error").get<double>());
    e.is_line = true;
    e.shadow_walk_px = v.value("tip_walk_on_shadow_px", 0.0);
    const auto image_point = v.find("image_point");
    const auto alternatives = v.find("tip_alternatives");
    if (image_point != v.end() && alternatives != v.end() && alternatives->is_object() &&
        alternatives->contains("direction_xy")) {
      e.image_point = point_from_json(*image_point);
      e.direction = point_from_json(alternatives->at("direction_xy"));
      // A direction of length 0.5 or less counts as no axis, which also keeps the later division
      // by its length away from zero.
      e.has_geometry = std::hypot(e.direction.first, e.direction.second) > kMinGeometryLength;
    }
    votes.push_back(std::move(e));
  }
  return votes;
}

// Eye candidates in the object's key order.
void add_eye_votes(const json& eye_candidates, std::vector<EyeVote>& votes) {
  if (!eye_candidates.is_object()) return;
  for (const auto& [key, c] : eye_candidates.items()) {
    if (!c.is_object() || c.value("status", json()) != "CANDIDATE") continue;
    const double quality = c.value("quality", 0.0);
    const auto field = c.find("field");
    if (quality < kMinEyeQuality || !c.contains("point") || field == c.end() || !field->is_string()) continue;
    EyeVote e;
    e.point = point_from_json(c.at("point"));
    e.field = field->get<std::string>();
    e.source = key;
    e.weight = quality;
    const auto image_point = c.find("image_point");
    // A candidate without an image point still votes on the board, but no gap line can pass its
    // cluster, and no axis can rank a tie that includes it.
    if (image_point != c.end() && image_point->is_array()) {
      e.image_point = point_from_json(*image_point);
      e.has_geometry = true;
    }
    votes.push_back(std::move(e));
  }
}

// Greedy and dependent on vote order: a vote joins the first cluster of its field whose members
// all lie within 6 mm, else it opens a new one, so no cluster is empty. Points of one field at 0,
// 5 and 10 mm along a line give {0, 5} and {10}, because 10 is too far from 0 although near 5.
std::vector<Cluster> cluster_votes(const std::vector<EyeVote>& votes) {
  std::vector<Cluster> clusters;
  for (size_t i = 0; i < votes.size(); ++i) {
    Cluster* home = nullptr;
    for (Cluster& c : clusters) {
      if (votes[c.front()].field != votes[i].field) continue;
      bool fits = true;
      for (size_t m : c) fits = fits && distance(votes[m].point, votes[i].point) <= kClusterRadiusMm;
      if (fits) {
        home = &c;
        break;
      }
    }
    if (home)
      home->push_back(i);
    else
      clusters.push_back({i});
  }
  return clusters;
}

double weight_sum(const std::vector<EyeVote>& votes, const Cluster& c) {
  double sum = 0.0;
  for (size_t m : c) sum += votes[m].weight;
  return sum;
}

bool holds_line(const std::vector<EyeVote>& votes, const Cluster& c) {
  for (size_t m : c)
    if (votes[m].is_line) return true;
  return false;
}

// The line that reaches at least 12 px farther along the dart's axis than every vote of
// the top cluster, close to the same axis; of several, the one reaching farthest past the
// cluster (a line along the flight ends beside the dart, one along the shaft ends on it);
// -1 when none. A line whose tip walk went on along shadow ends on the point's shadow, not
// past a gap on the shaft.
int line_beyond_gap(const std::vector<EyeVote>& votes, const Cluster& top) {
  const bool farthest = path_enabled(kFarthestGapLinePath);
  const bool not_on_shadow = path_enabled(kGapLineNotOnShadowPath);
  int found = -1;
  double found_reach = 0.0;
  for (size_t i = 0; i < votes.size(); ++i) {
    const EyeVote& l = votes[i];
    if (!l.is_line || !l.has_geometry || !(l.weight > kGapLineMinWeight)) continue;
    if (not_on_shadow && l.shadow_walk_px > 0.0) continue;
    const double len = std::hypot(l.direction.first, l.direction.second);
    const double dx = l.direction.first / len;
    const double dy = l.direction.second / len;
    if (!(dy >= kGapMinDownward)) continue;
    bool beyond = true;
    double reach = 1e30;
    for (size_t m : top) {
      const EyeVote& v = votes[m];
      const double ex = l.image_point.first - v.image_point.first;
      const double ey = l.image_point.second - v.image_point.second;
      // The dot product measures along the unit axis, the cross product across it. With axis (0,
      // 1), a line tip at (103, 115) and a member at (100, 100), 15 px along and 3 px across pass.
      // One failing member rules the line out.
      beyond = beyond && v.has_geometry && ex * dx + ey * dy >= kGapMinAlongPx &&
               std::abs(ex * dy - ey * dx) <= kGapMaxAcrossPx;
      // The smallest projection counts, so the reach is the distance past the cluster's foremost
      // member.
      reach = std::min(reach, ex * dx + ey * dy);
    }
    if (!beyond) continue;
    // With the farthest path off, the first fitting line in vote order wins and later ones are not
    // measured.
    if (!farthest) return static_cast<int>(i);
    if (found < 0 || reach > found_reach) found = static_cast<int>(i), found_reach = reach;
  }
  return found;
}

// Of the clusters as large as the first one, the rank of the first whose field holds more
// votes over all clusters than any other field; -1 when no field leads.
int rank_of_leading_field(const std::vector<EyeVote>& votes, const std::vector<Cluster>& clusters,
                          const std::vector<size_t>& order) {
  std::vector<std::string> fields;
  std::vector<size_t> counts;
  for (const EyeVote& v : votes) {
    const auto it = std::find(fields.begin(), fields.end(), v.field);
    if (it == fields.end()) {
      fields.push_back(v.field);
      counts.push_back(1);
    } else {
      ++counts[static_cast<size_t>(it - fields.begin())];
    }
  }
  const size_t best = static_cast<size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  if (std::count(counts.begin(), counts.end(), counts[best]) != 1) return -1;
  const size_t n = clusters[order.front()].size();
  // The order is sorted by size, so the scan ends at the first smaller cluster. With clusters of
  // two S20, two S5 and one S5, the counts are 2 and 3, and the S5 pair's rank is returned. A
  // leader found only in smaller clusters gives -1.
  for (size_t r = 0; r < order.size() && clusters[order[r]].size() == n; ++r)
    if (votes[clusters[order[r]].front()].field == fields[best]) return static_cast<int>(r);
  return -1;
}

// Of the clusters as large as the first one, the rank of the one lying wholly at least 4 px
// farther toward the tip along a dart's axis than every other, all of them close to that
// axis; -1 when no axis parts them so. The axis is any vote's, abstaining ones too.
int rank_ahead_on_axis(const json& view_observation, const std::vector<EyeVote>& votes,
                       const std::vector<Cluster>& clusters, const std::vector<size_t>& order) {
  const auto list = view_observation.find("votes");
  if (list == view_observation.end() || !list->is_array()) return -1;
  const size_t n = clusters[order.front()].size();
  size_t tied = 0;
  while (tied < order.size() && clusters[order[tied]].size() == n) ++tied;
  // Axes are tried in list order; one that runs too far from a tied member, or does not part the
  // clusters, hands over to the next.
  for (const json& v : *list) {
    const auto alternatives = v.find("tip_alternatives");
    if (!v.contains("image_point") || alternatives == v.end() || !alternatives->is_object() ||
        !alternatives->contains("direction_xy"))
      continue;
    const Point2d o = point_from_json(v.at("image_point"));
    const Point2d d = point_from_json(alternatives->at("direction_xy"));
    const double len = std::hypot(d.first, d.second);
    if (!(len > kMinGeometryLength)) continue;
    const double dx = d.first / len, dy = d.second / len;
    // These bound each tied cluster's extent along the axis, measured from the axis vote's image
    // point; the extreme start values let the first member set both.
    std::vector<double> lo(tied, 1e30), hi(tied, -1e30);
    bool near = true;
    for (size_t r = 0; r < tied && near; ++r)
      for (size_t m : clusters[order[r]]) {
        const EyeVote& e = votes[m];
        const double ex = e.image_point.first - o.first, ey = e.image_point.second - o.second;
        near = near && e.has_geometry && std::abs(ex * dy - ey * dx) <= kGapMaxAcrossPx;
        lo[r] = std::min(lo[r], ex * dx + ey * dy);
        hi[r] = std::max(hi[r], ex * dx + ey * dy);
      }
    if (!near) continue;
    for (size_t r = 0; r < tied; ++r) {
      bool ahead = true;
      // Comparing a cluster's hindmost member with the foremost one of each other cluster makes
      // the gap hold for all members. Extents of 0 to 3 px and 8 to 9 px leave 8 - 3 = 5, which is
      // enough; 6 to 9 px would leave 3, which is not.
      for (size_t q = 0; q < tied; ++q) ahead = ahead && (q == r || lo[r] - hi[q] >= kTieAheadMinPx);
      if (ahead) return static_cast<int>(r);
    }
  }
  return -1;
}

// The election of the given cluster: the member nearest all others, a line on a tie.
json elected(const std::vector<EyeVote>& votes, const Cluster& top, const char* tie_mark, const json& eyes,
             const json& ranked) {
  const bool line_in_cluster = holds_line(votes, top);
  size_t chosen = top.front();
  double best = 0.0;
  // The strict comparison keeps the earliest member on equal sums. In a pair both sums are the
  // same distance, so a line beside an eye wins through the 0.001 mm bonus, which is too small to
  // outweigh a real difference.
  for (size_t k = 0; k < top.size(); ++k) {
    const EyeVote& v = votes[top[k]];
    double sum = 0.0;
    for (size_t m : top) sum += distance(v.point, votes[m].point);
    if (v.is_line) sum -= kLineTieBonus;
    if (k == 0 || sum < best) {
      best = sum;
      chosen = top[k];
    }
  }
  double spread = 0.0;
  for (size_t m : top) spread = std::max(spread, distance(votes[chosen].point, votes[m].point));

  const char* method = top.size() == 1    ? "MONO_SINGLE_VIEW"
                       : line_in_cluster ? "MONO_LINE_CONSENSUS"
                                         : "MONO_POINT_CONSENSUS";
  json result = {{"method", method},
                 {"point", point_to_json(votes[chosen].point)},
                 {"field", votes[chosen].field},
                 {"members", top.size()},
                 {"line_in_cluster", line_in_cluster},
                 {"spread_mm", spread},
                 {"eyes", eyes},
                 {"clusters", ranked}};
  if (tie_mark) result[tie_mark] = true;
  return result;
}

}  // namespace

json vote_eyes(const json& view_observation, const json& eye_candidates) {
  std::vector<EyeVote> votes = line_votes(view_observation);
  const size_t lines = votes.size();
  add_eye_votes(eye_candidates, votes);
  const json eyes = {{"lines", lines}, {"candidates", votes.size() - lines}};
  if (votes.empty())
    return {{"method", "UNRESOLVED"}, {"reason", "NO_VIEW_VOTES"}, {"eyes", eyes}, {"clusters", json::array()}};

  std::vector<Cluster> clusters = cluster_votes(votes);
  std::vector<double> sums;
  std::vector<size_t> order(clusters.size());
  for (size_t i = 0; i < clusters.size(); ++i) order[i] = i;
  for (const Cluster& c : clusters) sums.push_back(weight_sum(votes, c));
  // Size outranks weight: three votes summing to 1.6 stand before two summing to 2.0. The stable
  // sort leaves clusters equal in both in the order they were formed.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (clusters[a].size() != clusters[b].size()) return clusters[a].size() > clusters[b].size();
    return sums[a] > sums[b];
  });

  // Built before any rotation, so the reported clusters stay in size and weight order even when a
  // tie rule elects a lower one.
  json ranked = json::array();
  json ranked_plain = json::array();
  for (size_t k : order) {
    json members = json::array();
    for (size_t m : clusters[k]) members.push_back(votes[m].source);
    const std::string& field = votes[clusters[k].front()].field;
    ranked.push_back({{"field", field}, {"members", members}, {"score", sums[k]}});
    ranked_plain.push_back({{"field", field}, {"members", members}});
  }

  const Cluster& top = clusters[order.front()];
  const std::string& top_field = votes[top.front()].field;
  const bool line_in_cluster = holds_line(votes, top);

  // Tested before the tie check, so a gap line decides even where two fields tie.
  if (!line_in_cluster) {
    const int l = line_beyond_gap(votes, top);
    if (l >= 0) {
      const EyeVote& line = votes[static_cast<size_t>(l)];
      // Here members and spread_mm are fixed values, not measured from a cluster, and the clusters
      // are listed without scores.
      return {{"method", "MONO_LINE_BEYOND_GAP"}, {"point", point_to_json(line.point)},
              {"field", line.field},              {"members", 2},
              {"line_in_cluster", true},          {"spread_mm", 0.0},
              {"eyes", eyes},                     {"clusters", ranked_plain},
              {"overruled", top_field}};
    }
  }

  const char* tie_mark = nullptr;
  if (order.size() >= 2) {
    const Cluster& second = clusters[order[1]];
    // Equal clusters of one field are settled by weight, and a top cluster with a line stands over
    // a second without one. A second cluster with a line against a top without one is still a tie.
    if (second.size() == top.size() && votes[second.front()].field != top_field &&
        !(line_in_cluster && !holds_line(votes, second))) {
      // The votes split on the point but most of them name one field: its cluster stands.
      int r = path_enabled(kTieToFieldPath) ? rank_of_leading_field(votes, clusters, order) : -1;
      // Set before the outcome is known: an UNRESOLVED reply drops it, otherwise it names the rule
      // that decided, even when rank 0 confirms the top cluster.
      tie_mark = "tie_to_field";
      // Else the cluster lying ahead toward the tip: the other one sits on the shaft behind it.
      if (r < 0 && path_enabled(kTieAheadPath)) {
        r = rank_ahead_on_axis(view_observation, votes, clusters, order);
        tie_mark = "tie_ahead_on_axis";
      }
      if (r < 0) return {{"method", "UNRESOLVED"}, {"reason", "TIED_FIELDS"}, {"eyes", eyes}, {"clusters", ranked}};
      std::rotate(order.begin(), order.begin() + r, order.begin() + r + 1);
    }
  }
  return elected(votes, clusters[order.front()], tie_mark, eyes, ranked);
}

}  // namespace arwk
