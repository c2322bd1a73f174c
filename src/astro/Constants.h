// The physical and conventional constants of the program, each with its source.
// Every other file takes its constants from here. The values are those that the
// stored events files and the printed outputs are made with; where a value is
// derived, a static_assert pins it to the number the program has always used.
#pragma once

#include <cmath>

// ---- Time --------------------------------------------------------------------
/// SI seconds in a day of 86400 s (any time scale).
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMinutesPerDay = 1440.0;
/// MJD of the Unix epoch, 1970-01-01 0h UT.
constexpr double kMjdOfUnixEpoch = 40587.0;
/// Days in a Julian year and a Julian century (IAU).
constexpr double kDaysPerJulianYear = 365.25;
constexpr double kDaysPerCentury = 36525.0;
/// MJD of the epoch J2000.0 (JD 2451545.0, TT).
constexpr double kMjdJ2000 = 51544.5;
/// The Julian year of J2000.0: the epoch and equinox of the program's star
/// catalogs (their places, and the reference of their errors' epochs).
constexpr double kCatalogEpochYear = 2000.0;
/// JD - MJD.
constexpr double kJdMinusMjd = 2400000.5;
/// TT - TAI, seconds (exact by definition, IAU 1991).
constexpr double kTtMinusTaiSeconds = 32.184;

// ---- Angles ------------------------------------------------------------------
constexpr double kDegToRad = M_PI / 180.0;
constexpr double kRadToDeg = 180.0 / M_PI;
constexpr double kArcsecPerRadian = 206264.80624709636;
static_assert(kArcsecPerRadian == 180.0 * 3600.0 / M_PI, "arcseconds per radian");
/// Milliarcseconds in a radian, as the traces print them.
constexpr double kMasPerRadian = kRadToDeg * 3600000.0;
/// Radians in a milliarcsecond.
constexpr double kMasToRad = 1.0 / kMasPerRadian;
// The traces once scaled arcseconds as degrees times 3600: the same number.
static_assert(kRadToDeg * 3600.0 == kArcsecPerRadian, "arcseconds per radian from degrees");

// ---- The Earth ---------------------------------------------------------------
/// WGS84 ellipsoid (NIMA TR8350.2): equatorial radius (km) and flattening, with
/// the derived squared eccentricity and polar-to-equatorial axis ratio.
constexpr double kWgs84EquatorialRadiusKm = 6378.137;
constexpr double kWgs84Flattening = 1.0 / 298.257223563;
constexpr double kWgs84EccentricitySquared = kWgs84Flattening * (2.0 - kWgs84Flattening);
constexpr double kWgs84OneMinusFlattening = 1.0 - kWgs84Flattening;
/// The Earth radius of the shadow geometry: the WGS84 equatorial radius, km.
constexpr double kEarthRadiusKm = kWgs84EquatorialRadiusKm;
constexpr double kEarthRadiusKm2 = kEarthRadiusKm * kEarthRadiusKm;
static_assert(kEarthRadiusKm2 == 40680631.59076899, "Earth radius squared");
/// Polar over equatorial axis of the program's shadow geometry: WGS84's
/// 1 - f rounded to six digits (0.4 m at the pole), the value the events and
/// reports are made with.
constexpr double kPolarAxisFactor = 0.996647;
/// z scale into the stretched frame, in which the ellipsoid is a sphere.
constexpr double kStretch = 1.0 / kPolarAxisFactor;
static_assert(kStretch == 1.0033642804322895, "stretch factor");
/// Amplitude of the program's first-order geocentric-to-geodetic latitude
/// correction, degrees (WGS84's is 0.1924 deg to the first order in f).
constexpr double kGeodeticCorrectionDeg = 0.1924;
/// The ellipsoid of the observing sites' positions: the WGS84 radius with the
/// flattening 1/298.257 (IAU 1976), its squared eccentricity and 1 - e^2.
constexpr double kSiteFlattening = 1.0 / 298.257;
constexpr double kSiteEccentricitySquared = kSiteFlattening * (2.0 - kSiteFlattening);
constexpr double kSiteOneMinusEccentricitySquared = 1.0 - kSiteEccentricitySquared;
static_assert(kSiteEccentricitySquared == 0.00669438499958795, "site ellipsoid e^2");
static_assert(kSiteOneMinusEccentricitySquared == 0.993305615000412, "site ellipsoid 1 - e^2");
/// Turns of the Earth per solar day (sidereal rate over solar rate).
constexpr double kSiderealFactor = 1.002738;
/// Mean obliquity of the ecliptic at J2000 (IAU 1976: 84381.448"), degrees.
constexpr double kJ2000ObliquityDeg = 23.43929111;

// ---- The solar system --------------------------------------------------------
/// The astronomical unit, km (IAU 1976): the unit of this program's distances
/// in km (shadow, sizes, events).
constexpr double kAuKm = 149597870.0;
/// The astronomical unit of JPL's DE405 (its header constant AU), km: the
/// ephemeris's own AU, for comparisons with it.
constexpr double kAuKmDe405 = 149597870.691;
/// The astronomical unit defined by the IAU in 2012 (Resolution B2), km: the
/// unit of GMs published in km^3/s^2 (DE440's).
constexpr double kAuKmIau2012 = 149597870.7;
/// The Sun's nominal radius (km), effective temperature (K) and absolute
/// bolometric magnitude (IAU 2015 Resolutions B3 and B2), and the parsec in AU:
/// the scale of a star's angular diameter from its bolometric flux.
constexpr double kSunRadiusKm = 695700.0;
constexpr double kSunEffectiveTemperatureK = 5772.0;
constexpr double kSunAbsoluteBolometricMagnitude = 4.74;
constexpr double kAuPerParsec = 206264.80624709636;
/// The Gaussian gravitational constant k and k^2 = GM of the Sun, AU^3/day^2.
constexpr double kGaussK = 0.01720209895;
constexpr double kGaussK2 = kGaussK * kGaussK;
/// k^2 to 16 significant digits, as the one-asteroid mode's initial state has
/// always used it (it differs from kGaussK2 in the last bit).
constexpr double kGaussK2SixteenDigits = 2.959122082855911e-4;
/// Speed of light of the light-time correction, AU/day, and its inverse, days/AU.
constexpr double kLightSpeedAuPerDay = 173.14;
constexpr double kLightTimePerAu = 1.0 / kLightSpeedAuPerDay;
static_assert(kLightTimePerAu == 0.005775672865888876, "light time per AU");
/// The speed of light (SI, exact), km/s: where an ephemeris file has no CLIGHT.
constexpr double kIauLightSpeedKmPerSecond = 299792.458;
/// Sun/planet mass ratios of the IAU 1976 system, Mercury to Pluto (the Earth's
/// slot holds the Earth and Moon).
constexpr double kIau1976SunPlanetMassRatios[9] = {
    6023600.0, 408523.5, 328900.5, 3098710.0, 1047.355, 3498.5, 22869.0, 19314.0, 3000000.0};
/// The Sun's altitude (degrees) below which the sky is dark enough for a faint
/// star: the end of nautical twilight. Above it the outputs say twilight, above
/// 0 daylight.
constexpr double kNightSunAltitudeDeg = -12.0;
