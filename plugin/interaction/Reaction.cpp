/*
 * Carries a reaction's reads and writes to the host's parameters, and its loads and stores to the
 * shared render record. Integer, choice and double writes pass through one clamping helper, while
 * booleans and colours go to the host as given. The record is process-wide, so its accessors are
 * static and take the render guard.
 */
#include "plugin/interaction/Reaction.h"

#include <mutex>

#include "plugin/settings/ParamAt.h"
#include "plugin/SharedRecord.h"
#include "plugin/interaction/DeclaredRange.h"

namespace qv::interaction {

EditBlock::EditBlock(OFX::ParamSet& params, const std::string& name) : params_(params) {
  params_.beginEditBlock(name);
}

// Destructors are noexcept by default, so an exception leaving this one would end the process.
EditBlock::~EditBlock() {
  if (!open_) return;
  try {
    params_.endEditBlock();
  } catch (...) {
    // Already leaving on an earlier failure, which is the one reported.
  }
}

void EditBlock::close() {
  // Cleared before the host call: if that call throws, the destructor sees a closed block and does
  // not end it twice.
  open_ = false;
  params_.endEditBlock();
}

double Reaction::read(const OFX::DoubleParam* p) const { return ParamAt{time_, true}(p); }
int Reaction::read(const OFX::IntParam* p) const { return ParamAt{time_, true}(p); }
int Reaction::read(const OFX::ChoiceParam* p) const { return ParamAt{time_, true}(p); }
bool Reaction::read(const OFX::BooleanParam* p) const { return ParamAt{time_, true}(p); }

RgbTriple Reaction::read(const OFX::RGBParam* p) const {
  RgbTriple v;
  p->getValueAtTime(time_, v.r, v.g, v.b);
  return v;
}

namespace {

// A number clamped to the parameter's declared range, then written.
template <class P, class V>
V writeWithinRange(P* p, V value) {
  // The range is looked up by parameter name, so one helper serves all three numeric types.
  const V v = clampToDeclaredRange(p->getName(), value);
  p->setValue(v);
  return v;
}

}  // namespace

double Reaction::write(OFX::DoubleParam* p, double value) { return writeWithinRange(p, value); }
int Reaction::write(OFX::IntParam* p, int value) { return writeWithinRange(p, value); }
int Reaction::write(OFX::ChoiceParam* p, int value) { return writeWithinRange(p, value); }

bool Reaction::write(OFX::BooleanParam* p, bool value) {
  p->setValue(value);
  return value;
}

RgbTriple Reaction::write(OFX::RGBParam* p, const RgbTriple& value) {
  // The channels are not clamped here; the caller gets back exactly the triple it passed.
  p->setValue(value.r, value.g, value.b);
  return value;
}

void Reaction::message(const std::string& text) {
  effect_.sendMessage(OFX::Message::eMessageMessage, "", text);
}

void Reaction::writeShared(std::int32_t RenderSettings::*field, std::int32_t value) {
  // Held until return. Two successive stores are two separate locks, so a reader can see the first
  // without the second.
  std::lock_guard<std::mutex> lock(gRenderGuard);
  gRenderSettings.*field = value;
}

std::int32_t Reaction::readShared(std::int32_t RenderSettings::*field) {
  std::lock_guard<std::mutex> lock(gRenderGuard);
  return gRenderSettings.*field;
}

}  // namespace qv::interaction
