// Log lines in the core's own shape: "YYYY/MM/DD HH:MM:SS.micro [Level] component: text".
#pragma once

#include <string_view>

namespace vantrel::standin {

enum class Level { Debug, Info, Warning, Error };

void LogLine(Level level, std::string_view component, std::string_view text);
// An access line: the time stamp and the text, without a level.
void AccessLine(std::string_view text);
// A line without the time stamp (the version banner, start-up failures).
void PlainLine(std::string_view text);
void FlushLog();

}  // namespace vantrel::standin
