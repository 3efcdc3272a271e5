#pragma once
// Parameters: the descriptors an effect defines while it is described, and
// the instances it fetches by name to read and write values.
#include <map>
#include <string>

#include "ofx/ofxsCore.h"

namespace OFX {

class GroupParamDescriptor;

// ---------------------------------------------------------------- descriptors

class ParamDescriptor {
 public:
  ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props);
  virtual ~ParamDescriptor() = default;
  ParamDescriptor(const ParamDescriptor&) = delete;
  ParamDescriptor& operator=(const ParamDescriptor&) = delete;

  const std::string& getName() const { return name_; }
  ParamTypeEnum getType() const { return type_; }
  PropertySet& getPropertySet() { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setHint(const std::string& hint);
  void setScriptName(const std::string& name);
  void setIsSecret(bool secret);
  void setEnabled(bool enabled);
  void setParent(const GroupParamDescriptor& group);
  void setLayoutHint(LayoutHintEnum layoutHint, int padWidth = 0);

 protected:
  std::string name_;
  ParamTypeEnum type_;
  PropertySet props_;
};

// A parameter that holds a value.
class ValueParamDescriptor : public ParamDescriptor {
 public:
  using ParamDescriptor::ParamDescriptor;
  void setAnimates(bool animates);
  void setIsPersistent(bool persistent);  // kOfxParamPropPersistant
  void setEvaluateOnChange(bool evaluate);
  void setCanUndo(bool canUndo);
};

class DoubleParamDescriptor : public ValueParamDescriptor {
 public:
  DoubleParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eDoubleParam, props) {}
  void setDefault(double v);
  void setRange(double min, double max);
  void setDisplayRange(double min, double max);
  void setDigits(int digits);
  void setIncrement(double increment);
};

class IntParamDescriptor : public ValueParamDescriptor {
 public:
  IntParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eIntParam, props) {}
  void setDefault(int v);
  void setRange(int min, int max);
  void setDisplayRange(int min, int max);
};

class ChoiceParamDescriptor : public ValueParamDescriptor {
 public:
  ChoiceParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eChoiceParam, props) {}
  void setDefault(int v);
  // Appends an option (its index is the value the parameter takes). A
  // non-empty option hint `label` is also added to the parameter's hint:
  // the first one after an empty line, each on a line of its own as
  // "<option>: <label>". The enumeration name is not passed to the host.
  void appendOption(const std::string& option, const std::string& label = std::string(),
                    const std::string& enumName = std::string());
  int getNOptions();
  void resetOptions();
};

class RGBParamDescriptor : public ValueParamDescriptor {
 public:
  RGBParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eRGBParam, props) {}
  void setDefault(double r, double g, double b);
  void setRange(double rmin, double gmin, double bmin, double rmax, double gmax, double bmax);
  void setDisplayRange(double rmin, double gmin, double bmin, double rmax, double gmax, double bmax);
};

class BooleanParamDescriptor : public ValueParamDescriptor {
 public:
  BooleanParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eBooleanParam, props) {}
  void setDefault(bool v);
};

class GroupParamDescriptor : public ParamDescriptor {
 public:
  GroupParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ParamDescriptor(name, eGroupParam, props) {}
  void setOpen(bool open);
};

class PageParamDescriptor : public ParamDescriptor {
 public:
  PageParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ParamDescriptor(name, ePageParam, props) {}
  // Appends the parameter's name to the page's children.
  void addChild(const ParamDescriptor& child);
};

class PushButtonParamDescriptor : public ParamDescriptor {
 public:
  PushButtonParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ParamDescriptor(name, ePushButtonParam, props) {}
};

// The parameters of one description (an effect descriptor owns one).
class ParamSetDescriptor {
 public:
  ParamSetDescriptor() = default;
  virtual ~ParamSetDescriptor();
  ParamSetDescriptor(const ParamSetDescriptor&) = delete;
  ParamSetDescriptor& operator=(const ParamSetDescriptor&) = delete;

  DoubleParamDescriptor* defineDoubleParam(const std::string& name);
  IntParamDescriptor* defineIntParam(const std::string& name);
  ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
  RGBParamDescriptor* defineRGBParam(const std::string& name);
  BooleanParamDescriptor* defineBooleanParam(const std::string& name);
  GroupParamDescriptor* defineGroupParam(const std::string& name);
  PageParamDescriptor* definePageParam(const std::string& name);
  PushButtonParamDescriptor* definePushButtonParam(const std::string& name);
  // The descriptor defined earlier under this name, or null.
  ParamDescriptor* getParamDescriptor(const std::string& name) const;

 protected:
  void setParamSetHandle(OfxParamSetHandle handle) { paramSetHandle_ = handle; }

 private:
  template <class D>
  D* define(const std::string& name, ParamTypeEnum type);
  OfxParamSetHandle paramSetHandle_ = nullptr;
  std::map<std::string, ParamDescriptor*> defined_;
};

// ------------------------------------------------------------------ instances

class Param {
 public:
  Param(const std::string& name, ParamTypeEnum type, OfxParamHandle handle);
  virtual ~Param() = default;
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  const std::string& getName() const { return name_; }
  ParamTypeEnum getType() const { return type_; }
  OfxParamHandle getHandle() const { return handle_; }
  PropertySet& getProps() { return props_; }

  void setLabel(const std::string& label);
  void setHint(const std::string& hint);
  void setIsSecret(bool secret);
  void setEnabled(bool enabled);
  std::string getLabel() const;
  std::string getHint() const;
  bool getIsSecret() const;
  bool getIsEnable() const;

 protected:
  std::string name_;
  ParamTypeEnum type_;
  OfxParamHandle handle_;
  PropertySet props_;
};

class ValueParam : public Param {
 public:
  using Param::Param;
  bool getIsAnimating() const;
  unsigned int getNumKeys() const;
  double getKeyTime(unsigned int nthKey) const;
  void deleteKeyAtTime(double time);
  void deleteAllKeys();
  void setEvaluateOnChange(bool evaluate);
};

class DoubleParam : public ValueParam {
 public:
  DoubleParam(const std::string& name, OfxParamHandle handle) : ValueParam(name, eDoubleParam, handle) {}
  void getValue(double& v) const;
  double getValue() const;
  void getValueAtTime(double t, double& v) const;
  double getValueAtTime(double t) const;
  void setValue(double v);
  void setValueAtTime(double t, double v);
  double getDefault() const;
  void getRange(double& min, double& max) const;
  void getDisplayRange(double& min, double& max) const;
};

class IntParam : public ValueParam {
 public:
  IntParam(const std::string& name, OfxParamHandle handle) : ValueParam(name, eIntParam, handle) {}
  void getValue(int& v) const;
  int getValue() const;
  void getValueAtTime(double t, int& v) const;
  int getValueAtTime(double t) const;
  void setValue(int v);
  void setValueAtTime(double t, int v);
  int getDefault() const;
  void getRange(int& min, int& max) const;
  void getDisplayRange(int& min, int& max) const;
};

class ChoiceParam : public ValueParam {
 public:
  ChoiceParam(const std::string& name, OfxParamHandle handle) : ValueParam(name, eChoiceParam, handle) {}
  void getValue(int& v) const;
  int getValue() const;
  void getValueAtTime(double t, int& v) const;
  int getValueAtTime(double t) const;
  void setValue(int v);
  void setValueAtTime(double t, int v);
  int getDefault() const;
  int getNOptions() const;
  void getOption(int index, std::string& option) const;
};

struct RGBValue {
  double r = 0.0, g = 0.0, b = 0.0;
};

class RGBParam : public ValueParam {
 public:
  RGBParam(const std::string& name, OfxParamHandle handle) : ValueParam(name, eRGBParam, handle) {}
  void getValue(double& r, double& g, double& b) const;
  RGBValue getValue() const;
  void getValueAtTime(double t, double& r, double& g, double& b) const;
  RGBValue getValueAtTime(double t) const;
  void setValue(double r, double g, double b);
  void setValueAtTime(double t, double r, double g, double b);
  void getDefault(double& r, double& g, double& b) const;
};

class BooleanParam : public ValueParam {
 public:
  BooleanParam(const std::string& name, OfxParamHandle handle) : ValueParam(name, eBooleanParam, handle) {}
  void getValue(bool& v) const;
  bool getValue() const;
  void getValueAtTime(double t, bool& v) const;
  bool getValueAtTime(double t) const;
  void setValue(bool v);
  void setValueAtTime(double t, bool v);
  bool getDefault() const;
};

class GroupParam : public Param {
 public:
  GroupParam(const std::string& name, OfxParamHandle handle) : Param(name, eGroupParam, handle) {}
  bool getIsOpen() const;
  void setOpen(bool open);
};

class PageParam : public Param {
 public:
  PageParam(const std::string& name, OfxParamHandle handle) : Param(name, ePageParam, handle) {}
};

class PushButtonParam : public Param {
 public:
  PushButtonParam(const std::string& name, OfxParamHandle handle) : Param(name, ePushButtonParam, handle) {}
};

// The parameters of one instance (an effect instance owns one). A name is
// fetched from the host once; later fetches return the same object.
// Fetching a parameter as a kind it is not raises Exception::TypeRequest.
class ParamSet {
 public:
  ParamSet() = default;
  virtual ~ParamSet();
  ParamSet(const ParamSet&) = delete;
  ParamSet& operator=(const ParamSet&) = delete;

  bool paramExists(const std::string& name) const;
  ParamTypeEnum getParamType(const std::string& name) const;

  DoubleParam* fetchDoubleParam(const std::string& name);
  IntParam* fetchIntParam(const std::string& name);
  ChoiceParam* fetchChoiceParam(const std::string& name);
  RGBParam* fetchRGBParam(const std::string& name);
  BooleanParam* fetchBooleanParam(const std::string& name);
  GroupParam* fetchGroupParam(const std::string& name);
  PageParam* fetchPageParam(const std::string& name);
  PushButtonParam* fetchPushButtonParam(const std::string& name);

  // Host edit blocks: the writes between them form one undoable change.
  void beginEditBlock(const std::string& name);
  void endEditBlock();

 protected:
  void setParamSetHandle(OfxParamSetHandle handle) { paramSetHandle_ = handle; }
  OfxParamSetHandle getParamSetHandle() const { return paramSetHandle_; }

 private:
  template <class P>
  P* fetch(const std::string& name, ParamTypeEnum type);
  OfxParamSetHandle paramSetHandle_ = nullptr;
  std::map<std::string, Param*> fetched_;
};

}  // namespace OFX
