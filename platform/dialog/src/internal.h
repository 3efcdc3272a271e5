#pragma once
// What the dialog back-ends share.
#include <string>
#include <vector>

#include "dialog/nfd.h"

namespace qv::dialog::detail {

struct Request {
  bool save = false;
  std::vector<std::string> filterNames;
  std::vector<std::string> filterSpecs;
  std::string defaultPath;
  std::string defaultName;
};

struct Answer {
  nfdresult_t result = NFD_CANCEL;
  std::string text;  // the path chosen, or the error text
};

// GTK 3 back-end (gtk.cpp).
bool gtkInit(std::string& error);
Answer gtkDialog(const Request& request);
// Whether a display server is named in the environment.
bool displayAvailable();

}  // namespace qv::dialog::detail
