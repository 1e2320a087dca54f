// A status line wider than its bar: the middle of the path it ends with gives way, so that the
// words before the path and the name at its end stay readable. Measuring is the caller's (a font's
// width in the window); the choice of what goes is here, where it is tested on both systems.
#pragma once

#include <functional>
#include <string>

namespace quenby::app {

// text (UTF-8) with characters taken from the end of its path's folders, "..." in their place,
// until fits accepts it: "see D:\logs\a-long-fol...\run.log". The path begins at the first '\' or
// '/' of text and its name after the last; neither is cut, nor is a character split. text as it
// is when it fits or has no folders to shorten; the shortest form when nothing fits.
std::string ElidePathInMiddle(const std::string& text, const std::function<bool(const std::string&)>& fits);

} // namespace quenby::app
