#pragma once

namespace arwk::app {

// Written in the first log line and shown in the window; the cloud link and the reports
// send the same text.
inline constexpr const char* kAppVersion = "0.1.12";

// The resolution choices; the position is the resolution index of the camera page.
inline constexpr const char* kResolutionChoices[3] = {"1280 \xC3\x97 720 (empfohlen)", "1920 \xC3\x97 1080",
                                                      "640 \xC3\x97 480"};

}  // namespace arwk::app
