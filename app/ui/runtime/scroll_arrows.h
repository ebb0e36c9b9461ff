/*
 * Supplies one triangle with rounded corners per scroll direction, as SVG text that the scroll
 * bars load as images and then tint.
 */
#pragma once
// The scroll bars' arrow images (SVG), shared by the scroll view and the scroll parts.

namespace arwk::ui {

// The natural size, 8 × 6 here and 6 × 8 for left and right, equals the arrow button's box in the
// bar geometry, so an unpressed arrow fills its button exactly.
inline constexpr const char* kUpArrow =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6" viewBox="0 0 8 6">)"
    R"(<path d="M4 0 L7.2 4.6 Q7.6 6 6.2 6 L1.8 6 Q0.4 6 0.8 4.6 Z" fill="#fff" fill-opacity="0.5442"/></svg>)";
inline constexpr const char* kDownArrow =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6" viewBox="0 0 8 6">)"
    R"(<path d="M4 6 L7.2 1.4 Q7.6 0 6.2 0 L1.8 0 Q0.4 0 0.8 1.4 Z" fill="#fff" fill-opacity="0.5442"/></svg>)";
inline constexpr const char* kLeftArrow =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="6" height="8" viewBox="0 0 6 8">)"
    R"(<path d="M0 4 L4.6 0.8 Q6 0.4 6 1.8 L6 6.2 Q6 7.6 4.6 7.2 Z" fill="#fff" fill-opacity="0.5442"/></svg>)";
inline constexpr const char* kRightArrow =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="6" height="8" viewBox="0 0 6 8">)"
    R"(<path d="M6 4 L1.4 0.8 Q0 0.4 0 1.8 L0 6.2 Q0 7.6 1.4 7.2 Z" fill="#fff" fill-opacity="0.5442"/></svg>)";

}  // namespace arwk::ui
