// The parameter views of a stage without a project: default parameters (a test
// may change them) and a root module that prints messages as the program does,
// so that numerical tests need no project object.
#pragma once

#include "base/ZEDModule.h"
#include "config/ProjectParameters.h"
#include "config/UMParameterView.h"

namespace umtest {

struct PlainViews {
  ProjectParameters parameters;
  ZEDModule root{"Umbracast", nullptr};
  UMAstOrbReaderView astorb{&root, &parameters};
  UMTychoReaderView tycho{&root, &parameters};
  UMCalcView calc{&root, &parameters};
  UMEventDataReaderView events{&root, &parameters};
  UMSitesDataReaderView sites{&root, &parameters};
  UMUpdatesDataReaderView updates{&root, &parameters};
};

}  // namespace umtest
