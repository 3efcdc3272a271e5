#pragma once
// The folder of the files a user writes and the plug-in reads: the GPU
// configuration file lives there and the Look dialogs open there.
#include <string>

namespace qv::files {

// $QUORVELIN_CONFIG_DIR when set, else $XDG_CONFIG_HOME/quorvelin/, else
// $HOME/.config/quorvelin/ (the account's home when HOME is unset), always
// ending in '/'. Not created by this call.
std::string configFolder();

// Creates `folder` and its missing parents; true when it exists afterwards.
bool ensureFolder(const std::string& folder);

}  // namespace qv::files
