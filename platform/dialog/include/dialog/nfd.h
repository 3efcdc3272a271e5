#pragma once
// Native file dialogs, with the calls of nativefiledialog: initialise and
// shut down, an open and a save dialog with a filter list and a default
// folder (and name), the release of a chosen path and the text of the last
// error. Paths are UTF-8.
//
// Back-ends, chosen at each call from QUORVELIN_DIALOG:
//   unset  the GTK 3 file chooser when a display is there (DISPLAY or
//          WAYLAND_DISPLAY), else no dialogs: initialisation succeeds and
//          every dialog answers NFD_ERROR with a text that says why. A
//          display that is named but does not answer fails initialisation,
//          and every dialog, with a text that names it; each dialog tries
//          it again;
//   "gtk" or "none" to force either; "scripted" for tests (dialog/scripted.h).

typedef char nfdu8char_t;
typedef char nfdnchar_t;
typedef unsigned int nfdfiltersize_t;

typedef enum { NFD_ERROR, NFD_OKAY, NFD_CANCEL } nfdresult_t;

// One filter: a name shown to the user and a comma-separated list of
// extensions without dots ("prm" or "prm,txt").
typedef struct {
  const nfdu8char_t* name;
  const nfdu8char_t* spec;
} nfdu8filteritem_t;
typedef nfdu8filteritem_t nfdnfilteritem_t;

// Call once before the dialogs; NFD_ERROR leaves nothing to shut down.
nfdresult_t NFD_Init(void);
void NFD_Quit(void);

// NFD_OKAY: *outPath is a new path to release with NFD_FreePathU8.
nfdresult_t NFD_OpenDialogU8(nfdu8char_t** outPath, const nfdu8filteritem_t* filterList,
                             nfdfiltersize_t filterCount, const nfdu8char_t* defaultPath);
nfdresult_t NFD_SaveDialogU8(nfdu8char_t** outPath, const nfdu8filteritem_t* filterList,
                             nfdfiltersize_t filterCount, const nfdu8char_t* defaultPath,
                             const nfdu8char_t* defaultName);
void NFD_FreePathU8(nfdu8char_t* path);

// The text of the calling thread's last error ("" when there was none).
const char* NFD_GetError(void);
void NFD_ClearError(void);

// Native names: on Linux the native character type is UTF-8 already.
inline nfdresult_t NFD_OpenDialog(nfdnchar_t** outPath, const nfdnfilteritem_t* filterList,
                                  nfdfiltersize_t filterCount, const nfdnchar_t* defaultPath) {
  return NFD_OpenDialogU8(outPath, filterList, filterCount, defaultPath);
}
inline nfdresult_t NFD_SaveDialog(nfdnchar_t** outPath, const nfdnfilteritem_t* filterList,
                                  nfdfiltersize_t filterCount, const nfdnchar_t* defaultPath,
                                  const nfdnchar_t* defaultName) {
  return NFD_SaveDialogU8(outPath, filterList, filterCount, defaultPath, defaultName);
}
inline void NFD_FreePath(nfdnchar_t* path) { NFD_FreePathU8(path); }
