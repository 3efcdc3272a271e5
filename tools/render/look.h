#pragma once
// A Look file loaded into an instance as a user loads one in a host with
// change actions: the Load Look button pressed, its open dialog answering
// the file. The plug-in's own loader reads it, with its checks and its
// messages.
#include <stdexcept>
#include <string>

#include "platform/ofx/host/host.h"

namespace qv::render {

// The load's own message when it loaded nothing: a file it rejects (a line
// missing, cut short or too long) or cannot open.
struct LookError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Presses LoadLooks on `instance`, its open dialog answering `path`
// through the plug-in's scripted dialog back-end (QUORVELIN_DIALOG=scripted
// with QUORVELIN_DIALOG_SCRIPT, set for the press and restored after). The
// loader checks the whole file before it writes a value, so a load either
// writes every line and its updates or nothing: when it wrote nothing its
// messages are thrown as LookError, and the messages of a load that wrote
// (values it replaced by their fallbacks) stay with the host's messages.
// Throws std::runtime_error when the press itself fails.
void loadLook(host::Instance& instance, const std::string& path);

}  // namespace qv::render
