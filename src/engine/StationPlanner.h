// A team's station plan for one event: the rule that spreads the stations
// across the path (targets, the sites' claims, the expected positive chords)
// and the fence lines on the ground, at each station's height.
#pragma once

#include <vector>

#include "astro/Vec3.h"
#include "events/StationPlan.h"

class ZEDCheb;
struct JplEphemeris;
struct OccultationEvent;

/// The most stations a plan takes (a fence of a hundred is already more
/// than any campaign has fielded for one event).
constexpr int kMaxPlanStations = 100;

/// The distribution function of where the body's chords fall across the path:
/// the predicted centre's offset is normal (sigma_km) and a chord lies
/// uniformly across the body's width (radius_km either side of the centre).
double ChordOffsetCdf(double offset_km, double radius_km, double sigma_km);

/// The rule's n target offsets (km, ascending): the mid-quantiles
/// (k + 1/2) / n of ChordOffsetCdf, so that each station stands for an equal
/// share of where the body's chords may fall; symmetric about 0.
std::vector<double> TargetOffsets(int n, double radius_km, double sigma_km);

/// Two chords closer than this (km) are one line of the profile.
double SameChordKm(double radius_km);

/// What a plan with stations at offsets_km (any order) expects: its positive
/// stations, its positive chords counting stations on one line once (within
/// SameChordKm), and the percent chance of one positive or more.
void ExpectedPositives(const std::vector<double>& offsets_km, double radius_km, double sigma_km,
                       double* stations, double* chords, double* at_least_one_percent);

/// A given site as the rule sees it.
struct SiteClaim {
  double offset_km = 0;          // where it stands across the path
  double travel_km = 0;          // 0: fixed
  std::vector<double> reach_km;  // ground distance to each target's fence line
};

/// Which target (index into targets_km) each site fills, and how: fixed
/// sites first, each taking the unfilled target nearest its offset; then the
/// mobile sites, the pair of least travel first, each to a target within its
/// travel; a mobile site that reaches none stays where it is and takes the
/// unfilled target nearest it, as a fixed one. At most targets_km.size() sites.
std::vector<int> AssignSites(const std::vector<double>& targets_km,
                             const std::vector<SiteClaim>& sites, std::vector<StationKind>* kinds);

/// The geometry of one event's fence lines.
class FenceGeometry {
 public:
  /// The ephemeris and the event's path (`cheb`) are lent.
  FenceGeometry(JplEphemeris* ephemeris, ZEDCheb* cheb, const OccultationEvent& event);

  /// The point at height_km above the ellipsoid that the shadow's axis passes
  /// at t_ut at offset_left_km across the motion on the fundamental plane
  /// (positive to the left), as a site there measures it at its closest approach.
  bool PointAt(double t_ut, double offset_left_km, double height_km, FencePoint* out);

  /// The signed offset (km, positive left of the motion) of a site at its
  /// closest approach and that instant; false when it cannot be found.
  bool OffsetOf(double lon_rad, double lat_rad, double height_km, double guess_ut,
                double* offset_left_km, double* closest_ut);

  /// The star's and the Sun's altitude (degrees) of a place at t_ut.
  void SkyAt(double t_ut, double lon_rad, double lat_rad, double height_km, FencePoint* out);

  /// The fence line sampled every step_days where the star is up.
  std::vector<FencePoint> Line(double offset_left_km, double height_km, double step_days);
  /// Its point nearest a site (ground distance), searched about guess_ut.
  bool NearestTo(double lon_rad, double lat_rad, double offset_left_km, double height_km,
                 double guess_ut, FencePoint* out, double* ground_km);
  /// Its point where the star stands highest with the Sun below
  /// kNightSunAltitudeDeg, or where it stands highest when it is never night.
  bool HighestAtNight(double offset_left_km, double height_km, double step_days, FencePoint* out);

  /// +1 when the left of the motion is north (or east where the line runs
  /// more north-south) at t_ut, else -1; *north_south tells which pair.
  int SideSign(double t_ut, bool* north_south);

 private:
  bool Axis(double t_ut, Vec3* a_km, Vec3* left);
  bool RawPointAt(double t_ut, double offset_left_km, double height_km, double* lon_rad,
                  double* lat_rad);

  JplEphemeris* ephemeris_;
  ZEDCheb* cheb_;
  const OccultationEvent& event_;
  Vec3 star_;  // the unit star direction, J2000
};

/// The plan of an event for n stations with the given sites, sampled every
/// step_days; false when the central line never meets the ground.
bool MakeStationPlan(JplEphemeris* ephemeris, ZEDCheb* cheb, const OccultationEvent& event, int n,
                     const std::vector<StationSite>& sites, double step_days, StationPlan* plan);
