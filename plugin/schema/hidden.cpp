#include "plugin/schema/hidden.h"

namespace qv {

void setParamDescriptorHidden(OFX::ParamDescriptor* param, bool hide) {
  if (!param) return;
  param->setEnabled(!hide);
  param->setIsSecret(hide);
}

void setParamHidden(OFX::Param* param, bool hide) {
  if (!param) return;
  param->setEnabled(!hide);
  param->setIsSecret(hide);
}

}  // namespace qv
