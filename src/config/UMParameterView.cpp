#include "config/UMParameterView.h"

#include <limits>

int UMParameterView::Info(int code, const char* text, ZEDModuleInterface* source) {
  return target_->Info(code, text, source);
}
int UMParameterView::Warning(int code, const char* text, ZEDModuleInterface* source) {
  return target_->Warning(code, text, source);
}
int UMParameterView::Error(int code, const char* text, ZEDModuleInterface* source) {
  return target_->Error(code, text, source);
}
int UMParameterView::Debug(int code, const char* text, ZEDModuleInterface* source) {
  return target_->Debug(code, text, source);
}
int UMParameterView::Message(int code, const char* text, ZEDModuleInterface* source) {
  return target_->Message(code, text, source);
}

int UMAstOrbReaderView::Warning(int code, const char* text, ZEDModuleInterface* source) {
  if (!Reports(code)) return 0;
  return UMParameterView::Warning(code, text, source);
}

int UMCalcView::Warning(int code, const char* text, ZEDModuleInterface* source) {
  if (code == 4) return 0;  // "ET_UT processing."
  return UMParameterView::Warning(code, text, source);
}

double UMCalcView::GivenEtUt() const {
  return Parameters().ET_UT_given ? Parameters().ET_UT : std::numeric_limits<double>::quiet_NaN();
}
