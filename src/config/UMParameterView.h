// Parameter views: how a stage module logs through the project and reads the
// project parameters it needs. One subclass per stage module.
#pragma once

#include "base/ZEDModule.h"
#include "config/ProjectParameters.h"

class UMParameterView : public ZEDModuleInterface {
 public:
  explicit UMParameterView(ZEDModule* target) : target_(target) {}

  const char* GetName() override { return "Unknown"; }
  int Info(int code, const char* text, ZEDModuleInterface* source) override;
  int Warning(int code, const char* text, ZEDModuleInterface* source) override;
  int Error(int code, const char* text, ZEDModuleInterface* source) override;
  int Debug(int code, const char* text, ZEDModuleInterface* source) override;
  int Message(int code, const char* text, ZEDModuleInterface* source) override;
  const char* GetMessageText(int) override { return "Unknown message"; }

  ZEDModule* GetTarget() const { return target_; }
  ZEDModule* GetRoot() override { return target_ != nullptr ? target_->GetRoot() : nullptr; }

 private:
  ZEDModule* target_;
};

/// A view whose target is the project, with read access to its parameters
/// (which the project owns and outlives the view).
class UMProjectView : public UMParameterView {
 public:
  UMProjectView(ZEDModule* project, const ProjectParameters* parameters)
      : UMParameterView(project), parameters_(parameters) {}

 protected:
  const ProjectParameters& Parameters() const { return *parameters_; }

 private:
  const ProjectParameters* parameters_;
};

#define UM_INT_GETTER(key) \
  int key() const { return Parameters().key; }
#define UM_DOUBLE_GETTER(key) \
  double key() const { return Parameters().key; }
#define UM_STRING_GETTER(key) \
  const char* key() const { return Parameters().key; }
#define UM_PERIOD_GETTERS   \
  UM_INT_GETTER(StartYear)  \
  UM_INT_GETTER(StartMonth) \
  UM_INT_GETTER(StartDay)   \
  UM_INT_GETTER(EndYear)    \
  UM_INT_GETTER(EndMonth)   \
  UM_INT_GETTER(EndDay)

/// View of the asteroid orbit reader; its field-label warnings 15, 20 and 21 are silent.
class UMAstOrbReaderView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
  int Warning(int code, const char* text, ZEDModuleInterface* source) override;
  /// Whether the reader's warning of this code is printed: not for the fields
  /// "Asteroid ID", "Color" and "Diameter", too often empty in real catalogs.
  static bool Reports(int code) { return code != 15 && code != 20 && code != 21; }
  UM_INT_GETTER(AsteroidNumber)
  UM_INT_GETTER(TraceAsteroid)
  UM_INT_GETTER(IfOneAsteroid)
  UM_DOUBLE_GETTER(ObservationEpoch)
  UM_DOUBLE_GETTER(OrbitM)
  UM_DOUBLE_GETTER(OrbitW)
  UM_DOUBLE_GETTER(OrbitO)
  UM_DOUBLE_GETTER(OrbitI)
  UM_DOUBLE_GETTER(OrbitE)
  UM_DOUBLE_GETTER(OrbitA)
  UM_INT_GETTER(StartAsteroidNumber)
  UM_INT_GETTER(EndAsteroidNumber)
  UM_INT_GETTER(UpdatesExpirePeriod)
  UM_INT_GETTER(ForceModel)
  UM_INT_GETTER(CalculationMode)
};

class UMTychoReaderView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
  UM_INT_GETTER(IfOneStar)
  UM_INT_GETTER(RA_Hour)
  UM_INT_GETTER(RA_Min)
  UM_DOUBLE_GETTER(RA_Sec)
  UM_INT_GETTER(Dec_Deg)
  UM_INT_GETTER(Dec_Min)
  UM_DOUBLE_GETTER(Dec_Sec)
  UM_DOUBLE_GETTER(pmRA)
  UM_DOUBLE_GETTER(pmDec)
  UM_INT_GETTER(OneStarCatalog)
  UM_DOUBLE_GETTER(OneStarMv)
  UM_DOUBLE_GETTER(OneStarParallax)
  UM_DOUBLE_GETTER(MaxMv)
};

/// View of the calculation module; its warning 4 ("ET_UT processing.") is silent.
class UMCalcView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
  int Warning(int code, const char* text, ZEDModuleInterface* source) override;
  UM_STRING_GETTER(JPLEphemFilePath)
  UM_PERIOD_GETTERS
  UM_INT_GETTER(AsteroidNumber)
  UM_INT_GETTER(TraceAsteroid)
  UM_INT_GETTER(ScanStep)
  UM_INT_GETTER(IfExtraRadius)
  UM_DOUBLE_GETTER(ExtraRadius)
  UM_DOUBLE_GETTER(ET_UT)
  /// ET_UT when a configuration file set it, NaN otherwise (DeltaTFor's `given`).
  double GivenEtUt() const;
  UM_DOUBLE_GETTER(MinA)
  UM_DOUBLE_GETTER(MaxA)
  UM_DOUBLE_GETTER(MinDiameter)
  UM_DOUBLE_GETTER(MaxDiameter)
  UM_INT_GETTER(OutputType)
  UM_INT_GETTER(ForceModel)
  UM_INT_GETTER(ContinuousOrbits)
  UM_INT_GETTER(Threads)
  UM_INT_GETTER(IfMySQL)
  UM_DOUBLE_GETTER(SunElev)
  UM_INT_GETTER(PathFiles)
  UM_DOUBLE_GETTER(SearchLongitude)
  UM_DOUBLE_GETTER(SearchLatitude)
  UM_DOUBLE_GETTER(SearchKm)
  UM_STRING_GETTER(OrbitStatesInPath)
  UM_STRING_GETTER(OrbitStatesOutPath)
};

class UMEventDataWriterView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
  UM_PERIOD_GETTERS
  UM_INT_GETTER(CalculationMode)
};

class UMEventDataReaderView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
  UM_PERIOD_GETTERS
  UM_INT_GETTER(CalculationMode)
};

class UMEventPosWriterView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
  UM_PERIOD_GETTERS
  UM_INT_GETTER(PathFiles)
  UM_INT_GETTER(ObserverReport)
  UM_STRING_GETTER(CoastlineFilePath)
  UM_STRING_GETTER(StarCatalogFilePath)
  UM_INT_GETTER(ChartMirror)
  UM_DOUBLE_GETTER(PathTableStep)
  UM_DOUBLE_GETTER(PathTableStepKm)
  UM_DOUBLE_GETTER(SunElev)
};

class UMSitesDataReaderView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
};

class UMUpdatesDataReaderView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
};

class UMConfigReaderView : public UMProjectView {
 public:
  using UMProjectView::UMProjectView;
};

#undef UM_INT_GETTER
#undef UM_DOUBLE_GETTER
#undef UM_STRING_GETTER
#undef UM_PERIOD_GETTERS
