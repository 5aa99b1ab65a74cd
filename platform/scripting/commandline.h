// Splitting a Windows command line into a program and its arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kt::scripting {

/// Splits a command line the way CommandLineToArgvW does, so a command written for
/// Windows reaches the program with the same arguments:
/// - blanks and tabs separate arguments; leading blanks are skipped;
/// - the program name (first item) ends at the first blank, or, when it begins with
///   a quote, at the next quote; backslashes in it are plain characters;
/// - in the arguments, quotes group blanks into one argument and are removed;
///   2n backslashes before a quote give n backslashes and the quote still groups;
///   2n+1 backslashes before a quote give n backslashes and a literal quote;
///   backslashes not before a quote stay as they are; two quotes inside a quoted
///   part give one literal quote and end the quoted part.
/// An empty or blank line gives an empty list.
std::vector<std::string> splitCommandLine(std::string_view line);

}  // namespace kt::scripting
