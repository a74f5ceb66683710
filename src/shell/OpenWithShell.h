#pragma once

#include <QString>

#ifdef _WIN32
#include <functional>
#endif

// Show mode of a launched program: shown normally.
inline constexpr int kShowNormal = 1;

// Hands a web address or a file path to the desktop's default action and yields whether the
// desktop accepted it. Does not wait for the launched program and shows no message.
// Parameters and show mode are passed on where the desktop takes them (Windows).
bool OpenWithShell(const QString& target, const QString& parameters, int showMode);

// The working folder a launch gets: the target up to and including its last "\" or ":",
// empty when it has neither (for an address, its scheme and colon).
QString ShellWorkingFolder(const QString& target);

#ifdef _WIN32
// What carries out a launch on Windows, ShellExecuteW unless replaced: the target, its
// parameters, the working folder and the show mode in, whether the shell accepted it out.
// Tests put a recorder in its place, so that nothing is really opened; an empty function puts
// ShellExecuteW back.
using ShellExecuteCall = std::function<bool(const QString& target, const QString& parameters,
                                            const QString& folder, int showMode)>;
void SetShellExecuteCall(ShellExecuteCall call);
#endif
