#include "ui/common/icons.h"

#include <array>

namespace arwk::ui {

namespace {

#define ARWK_ICON_HEAD                                                                                      \
  R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )" \
  R"(stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"

constexpr std::string_view kPlay = ARWK_ICON_HEAD R"(<path d="M8 5.5 L18.5 12 L8 18.5 Z"/></svg>)";

constexpr std::string_view kTarget = ARWK_ICON_HEAD
    R"(<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="5"/><circle cx="12" cy="12" r="1"/></svg>)";

constexpr std::string_view kViewfinder = ARWK_ICON_HEAD
    R"(<path d="M3 8 V5 a2 2 0 0 1 2 -2 H8"/><path d="M16 3 H19 a2 2 0 0 1 2 2 V8"/>)"
    R"(<path d="M21 16 V19 a2 2 0 0 1 -2 2 H16"/><path d="M8 21 H5 a2 2 0 0 1 -2 -2 V16"/>)"
    R"(<circle cx="12" cy="12" r="3.5"/></svg>)";

constexpr std::string_view kCamera = ARWK_ICON_HEAD
    R"(<path d="M4 8 H7.5 L9.5 5 H14.5 L16.5 8 H20 a1.5 1.5 0 0 1 1.5 1.5 V18 a1.5 1.5 0 0 1 -1.5 1.5 )"
    R"(H4 a1.5 1.5 0 0 1 -1.5 -1.5 V9.5 A1.5 1.5 0 0 1 4 8 Z"/><circle cx="12" cy="13.5" r="3.5"/></svg>)";

constexpr std::string_view kSliders = ARWK_ICON_HEAD
    R"(<line x1="3" y1="6" x2="21" y2="6"/><circle cx="8" cy="6" r="2"/>)"
    R"(<line x1="3" y1="12" x2="21" y2="12"/><circle cx="16" cy="12" r="2"/>)"
    R"(<line x1="3" y1="18" x2="21" y2="18"/><circle cx="11" cy="18" r="2"/></svg>)";

constexpr std::string_view kHelp = ARWK_ICON_HEAD
    R"(<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5 a2.5 2.5 0 1 1 3.5 2.3 c-0.7 0.3 -1 0.8 -1 1.5 V14"/>)"
    R"(<line x1="12" y1="17" x2="12" y2="17.01"/></svg>)";

constexpr std::string_view kStop = ARWK_ICON_HEAD R"(<rect x="6" y="6" width="12" height="12" rx="2"/></svg>)";

// Single-line documents of exactly an svg, a path and a circle element.
constexpr std::string_view kSearchFrame = ARWK_ICON_HEAD
    R"(<path d="M4 8V6a2 2 0 0 1 2-2h2M16 4h2a2 2 0 0 1 2 2v2M20 16v2a2 2 0 0 1-2 2h-2M8 20H6a2 2 0 0 1-2-2v-2"/>)"
    R"(<circle cx="12" cy="12" r="3.5"/></svg>)";

constexpr std::string_view kCameraBody = ARWK_ICON_HEAD
    R"(<path d="M4 8a2 2 0 0 1 2-2h2l2-2h4l2 2h2a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z"/>)"
    R"(<circle cx="12" cy="12.5" r="3.5"/></svg>)";

#undef ARWK_ICON_HEAD

}  // namespace

std::string_view icon_svg(IconPicture picture) {
  switch (picture) {
    case IconPicture::Play: return kPlay;
    case IconPicture::Target: return kTarget;
    case IconPicture::Viewfinder: return kViewfinder;
    case IconPicture::Camera: return kCamera;
    case IconPicture::Sliders: return kSliders;
    case IconPicture::Help: return kHelp;
    case IconPicture::Stop: return kStop;
    case IconPicture::SearchFrame: return kSearchFrame;
    case IconPicture::CameraBody: return kCameraBody;
  }
  return kTarget;
}

const Image& icon_image(IconPicture picture) {
  static std::array<Image, 9> images;
  Image& slot = images[static_cast<std::size_t>(picture)];
  if (slot.empty()) slot = Image::from_svg_data(icon_svg(picture));
  return slot;
}

}  // namespace arwk::ui
