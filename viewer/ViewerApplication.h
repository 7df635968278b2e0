#pragma once

namespace mirkal::viewer {

// The program: the window, or the exports of the command line without one.
int RunViewer(int argc, char** argv);

} // namespace mirkal::viewer
