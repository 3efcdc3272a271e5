#pragma once
// The plug-in factory: what the host loads, describes and instantiates. The
// library holds exactly one factory object, built with the library's other
// static objects when the host loads it.
#include <string>

#include "ofx/ofxsImageEffect.h"

namespace qv {
// The plug-in's identifier (reverse domain) and version.
inline constexpr const char* kPluginIdentifier = "com.quorvelin.Quorvelin";
inline constexpr unsigned int kPluginVersionMajor = 3;
inline constexpr unsigned int kPluginVersionMinor = 7;
// The version as the descriptor states it for hosts to show (major, minor,
// micro) and its text.
inline constexpr int kPluginVersionMicro = 0;
inline constexpr const char* kPluginVersionLabel = "3.7";

inline constexpr const char* kPluginLabel = "Quorvelin_Natron_3_7";
inline constexpr const char* kPluginGrouping = "Quorvelin";
inline constexpr const char* kPluginDescription =
    "Film Lab Processing, Cine Camera and Print Film Stocks, Halation, Film Grain, Resizing, Textures, Details.\n"
    "Note : Quorvelin requires nVidia Studio - or Game Ready - Driver ver. 527.41, or higher";
}  // namespace qv

class QuorvelinPluginFactory : public OFX::PluginFactoryHelper<QuorvelinPluginFactory> {
 public:
  QuorvelinPluginFactory(const std::string& id, unsigned int versionMajor, unsigned int versionMinor)
      : OFX::PluginFactoryHelper<QuorvelinPluginFactory>(id, versionMajor, versionMinor) {}

  // Chooses the multithread suite for the host.
  void load() override;
  // Gives back the memory the runtime keeps from the renders.
  void unload() override;
  // Label, grouping, description, version, contexts, depth, threading and
  // tiling, then a probe of the file-dialog library (a failure fails the
  // description).
  void describe(OFX::ImageEffectDescriptor& desc) override;
  // The clips, page, groups and parameters; the same in every context.
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;
};
