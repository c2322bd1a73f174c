// NAIF's SPK kernels (DAF files, "DAF/SPK"), as JPL publishes its planetary
// ephemerides (de440s.bsp): segments of Chebyshev series, type 2 (position;
// velocity its derivative) and type 3 (position and velocity), each of one
// body relative to a centre. A body's place relative to the Solar System
// barycentre is the sum along the chain of centres (the Moon -> the
// Earth-Moon barycentre -> the barycentre). The file is mapped, never read
// whole; either byte order.
#pragma once

#include <memory>
#include <string>
#include <vector>

class MappedFile;

class SpkKernel {
 public:
  SpkKernel();
  ~SpkKernel();
  SpkKernel(const SpkKernel&) = delete;
  SpkKernel& operator=(const SpkKernel&) = delete;

  /// Largest magnitude of a coefficient, km and km/s: JplEphemeris.h's
  /// kMaxEphemerisCoefficient.
  static constexpr double kMaxCoefficient = 1e11;

  /// Whether the file begins as an SPK does ("DAF/SPK" or the older "NAIF/DAF").
  static bool IsSpkFile(const std::string& path);
  /// Maps the file and reads its segments. False with Error() naming what is
  /// wrong and where (the record or the segment and its field).
  bool Open(const std::string& path);
  const std::string& Error() const { return error_; }

  /// Position (km) and velocity (km/s) of `body` relative to the Solar System
  /// barycentre (0), ICRF, at `et_seconds` (TDB seconds from J2000). False when
  /// no segment chain covers that time, or when a record it needs is damaged
  /// (then Damage() says which). Each record is checked the first time it is
  /// used: its midpoint and radius those its segment's directory gives, every
  /// coefficient finite and within kMaxCoefficient, and
  /// the time within it (|tau| <= 1).
  bool Barycentric(int body, double et_seconds, double state[6]);
  /// The first damaged record met, as "segment N (body B from C), record R:
  /// ..."; empty while none was.
  const std::string& Damage() const { return damage_; }
  /// The span (TDB seconds from J2000) that every body of `bodies` covers
  /// through its chain; false when one has no chain.
  bool CommonSpan(const std::vector<int>& bodies, double* first, double* last) const;

  struct Segment {
    int number = 0;  // among the file's summaries, from 1
    int target = 0, centre = 0, frame = 0, type = 0;
    double first = 0, last = 0;  // TDB seconds from J2000
    // The data: records of `record_doubles` doubles from `data` (0-based
    // double index), each `interval` seconds from `init`.
    long data = 0;
    double init = 0, interval = 0;
    long record_doubles = 0, records = 0, coefficients = 0;
  };
  const std::vector<Segment>& Segments() const { return segments_; }

 private:
  double Double(long index) const;  // the file's double-precision word (0-based)
  bool Fail(const std::string& why);
  const Segment* Find(int body, double et) const;
  bool Evaluate(const Segment& s, double et, double state[6]);
  /// Record `index` of segment s: its midpoint, radius and coefficients; false
  /// with damage_ set when it is not one.
  bool CheckRecord(const Segment& s, long index);

  std::unique_ptr<MappedFile> file_;
  std::string path_, error_;
  bool big_ = false;  // the file's byte order
  std::vector<Segment> segments_;
  std::vector<std::vector<bool>> checked_;  // per segment, the records found sound
  std::string damage_;
};
