// The star-catalog readers on fixtures written in the published layouts, the
// ids as observers write them, and the places checked against ERFA.
#include <erfa.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "astro/Constants.h"
#include "base/LittleEndian.h"
#include "starcat/CalcStarRecord.h"
#include "starcat/StarCatalogFile.h"
#include "starcat/StarCatalogIndex.h"
#include "starcat/StarCatalogWriter.h"
#include "starcat/StarId.h"
#include "starcat/StarMotion.h"
#include "starsources/StarSources.h"
#include "starsources/StellariumStars.h"
#include "support/TestSupport.h"

namespace {

struct Converted {
  bool ok = false;
  std::vector<CatalogStar> stars;
  ConversionStats stats;
  std::string error;
};

Converted Convert(const std::string& format, const std::vector<std::string>& inputs,
                  double max_v = 99) {
  Converted c;
  const Status status = ReadStarSource(
      format, inputs, max_v,
      [&](const CatalogStar& s) {
        c.stars.push_back(s);
        return true;
      },
      &c.stats);
  c.ok = status.ok();
  c.error = status.Text();
  return c;
}

const CatalogStar* Find(const Converted& c, const std::string& id) {
  for (const CatalogStar& s : c.stars)
    if (StarIdText(s.Id) == id) return &s;
  return nullptr;
}

// Angular separation in mas.
double SeparationMas(double ra1, double dec1, double ra2, double dec2) {
  return eraSeps(ra1 * kDegToRad, dec1 * kDegToRad, ra2 * kDegToRad, dec2 * kDegToRad) *
         kMasPerRadian;
}

TEST(StarIdText, AsObserversWriteThem) {
  const struct {
    StarId id;
    const char* text;
  } cases[] = {
      {LegacyStarId(0, 7), "UNKNOWN 7"},
      {LegacyStarId(2, 27989), "HIP 27989"},
      {LegacyStarId(1, -5), "TYC -5"},
      {HipStarId(27989), "HIP 27989"},
      {TycStarId(129, 1873, 1), "TYC 129-1873-1"},
      {TycStarId(9537, 12121, 3), "TYC 9537-12121-3"},
      {Ucac4StarId(488, 12345), "UCAC4 488-012345"},
      {GaiaDr3StarId(3322781085254402816u), "Gaia DR3 3322781085254402816"},
      {StarIdOfPosition(88.792939, 7.407064), "J055510.30+072425.4"},
      {StarIdOfPosition(359.99, -45.5), "J235957.60-453000.0"},
      {StarIdOfPosition(0.0, -90.0), "J000000.00-900000.0"},
      // The components of a double that share one number.
      {WithStarComponent(HipStarId(7558), 1), "HIP 7558 A"},
      {WithStarComponent(HipStarId(7558), 2), "HIP 7558 B"},
      {WithStarComponent(TycStarId(129, 1873, 1), 26), "TYC 129-1873-1 Z"},
      {WithStarComponent(StarIdOfPosition(286.2790, -39.1284), 2), "J190506.95-390742.2 B"},
      // A legacy id keeps its catalogue byte: it has no components.
      {WithStarComponent(LegacyStarId(2, 27989), 2), "HIP 27989"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, StarIdText(c.id));
    // The designation reads back as the id, except a legacy one's.
    StarId back;
    if (c.id.Kind != kStarIdLegacy) {
      EXPECT_TRUE(StarIdOfText(c.text, &back)) << c.text;
      EXPECT_EQ(c.id, back) << c.text;
    }
  }
  // As feeds write them (Tycho's numbers zero-padded, a bare Gaia source_id),
  // and what is none.
  const struct {
    const char* text;
    bool ok;
    StarId id;
  } feeds[] = {{"TYC 0725-01883-1", true, TycStarId(725, 1883, 1)},
               {"UCAC4 474-050539", true, Ucac4StarId(474, 50539)},
               {"3322781085254402816", true, GaiaDr3StarId(3322781085254402816u)},
               {"HIP 0", false, {}},
               {"HIP 27989x", false, {}},
               {"UCAC4 901-000001", false, {}},
               {"J055510.30+072425", false, {}},
               {"2MASS J05551028+0724255", false, {}},
               {"HIP 7558 b", false, {}},
               {"HIP 7558 AB", false, {}},
               {"HIP 7558  B", false, {}}};
  for (const auto& f : feeds) {
    StarId id;
    EXPECT_EQ(f.ok, StarIdOfText(f.text, &id)) << f.text;
    if (f.ok) {
      EXPECT_EQ(f.id, id) << f.text;
    }
  }
}

// A WDS companion within 10" makes a double, within 3" a close companion too;
// one farther away is seen apart (the separations below are written here).
TEST(StarSources, StellariumDoublesAreThoseWhoseCompanionIsNear) {
  umtest::TempDir work;
  const std::string folder = umtest::TestData("data/catalogs/stellarium/stars/default");
  for (const std::string& name : umtest::ListFiles(folder))
    umtest::WriteFile(work.File(name), umtest::ReadFile(folder + "/" + name));
  umtest::WriteFile(work.File("wds_hip_part.dat"),
                    "# HIP, WDS designation, year, position angle, separation\n"
                    "27989\t05552+0724\t2014\t47\t148.7\n"
                    "32349\t06451-1643\t2011\t61\t2.5\n"
                    "91262\t18369+3846\t2002\t71\t8.0\n");
  const Converted c = Convert("stellarium", {work.Path()});
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(0, Find(c, "HIP 27989")->Flags & (kStarDouble | kStarCloseCompanion));
  EXPECT_EQ(kStarDouble | kStarCloseCompanion,
            Find(c, "HIP 32349")->Flags & (kStarDouble | kStarCloseCompanion));
  EXPECT_EQ(kStarDouble, Find(c, "HIP 91262")->Flags & (kStarDouble | kStarCloseCompanion));
}

TEST(StarSources, StellariumStarsDecodeToHipparcosPlacesAndMotions) {
  const std::string folder = umtest::TestData("data/catalogs/stellarium/stars/default");
  const Converted c = Convert("stellarium", {folder});
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(7u, c.stars.size());  // four HIP stars and three Tycho-2 stars of level 3
  // Betelgeuse, Sirius and Vega at J2000 (ICRS, SIMBAD from Hipparcos); measured
  // 3.6, 0.6 and 11.3 mas: the package's places are the first Hipparcos
  // catalogue's, SIMBAD's the new reduction's.
  const struct {
    const char* id;
    double ra, dec, tolerance_mas;
  } places[] = {{"HIP 27989", 88.79293899, 7.40706400, 8},
                {"HIP 32349", 101.28715533, -16.71611586, 2},
                {"HIP 91262", 279.23473479, 38.78368896, 23}};
  for (const auto& p : places) {
    const CatalogStar* s = Find(c, p.id);
    ASSERT_NE(nullptr, s) << p.id;
    EXPECT_LT(SeparationMas(s->RaDeg, s->DecDeg, p.ra, p.dec), p.tolerance_mas) << p.id;
  }
  // The HIP stars' motions are the package's hip_pm.dat's.
  const CatalogStar* betelgeuse = Find(c, "HIP 27989");
  EXPECT_FLOAT_EQ(27.54f, betelgeuse->PmRaCosDecMasYr);
  EXPECT_FLOAT_EQ(11.30f, betelgeuse->PmDecMasYr);
  const CatalogStar* sirius = Find(c, "HIP 32349");
  EXPECT_FLOAT_EQ(-546.01f, sirius->PmRaCosDecMasYr);
  EXPECT_FLOAT_EQ(-1223.07f, sirius->PmDecMasYr);
  EXPECT_NEAR(0.45, betelgeuse->V, 0.03);
  // In the WDS, but with a companion 148.7" away: seen apart, no double for an
  // occultation. Alpha Cen A is a component of a Hipparcos multiple system.
  EXPECT_FALSE(betelgeuse->Flags & (kStarDouble | kStarCloseCompanion));
  EXPECT_TRUE(Find(c, "HIP 71683")->Flags & kStarDouble);
  // The level-3 stars: no numbers, named by their place, V 9 to 10.55.
  int tycho = 0;
  for (const CatalogStar& s : c.stars)
    if (s.Id.Kind == kStarIdPosition) {
      ++tycho;
      EXPECT_GE(s.V, 9.0f);
      EXPECT_LE(s.V, 10.56f);
      EXPECT_NEAR(38.0, s.SigmaRaCosDecMas, 1.0);
    }
  EXPECT_EQ(3, tycho);
  std::string table;
  const Status named = StellariumNamesTable(folder, &table);
  ASSERT_TRUE(named.ok()) << named.Text();
  EXPECT_NE(std::string::npos, table.find("HIP\t27989\t39801\talp Ori\tBetelgeuse\t113271\t2061\n"))
      << table;
}

TEST(StarSources, Tycho2ColumnsInBothLineEnds) {
  const Converted lf =
      Convert("tycho2", {umtest::TestData("data/catalogs/tycho2_catalog_excerpt.dat")});
  const Converted crlf =
      Convert("tycho2", {umtest::TestData("data/catalogs/tycho2_catalog_excerpt_crlf.dat")});
  ASSERT_TRUE(lf.ok) << lf.error;
  ASSERT_TRUE(crlf.ok) << crlf.error;
  ASSERT_EQ(2u, lf.stars.size());
  ASSERT_EQ(2u, crlf.stars.size());
  const CatalogStar* a = Find(lf, "TYC 4-87-1");
  ASSERT_NE(nullptr, a);
  EXPECT_DOUBLE_EQ(10.12345678, a->RaDeg);
  EXPECT_DOUBLE_EQ(20.87654321, a->DecDeg);
  EXPECT_FLOAT_EQ(12.3f, a->PmRaCosDecMasYr);
  EXPECT_FLOAT_EQ(20.0f, a->SigmaRaCosDecMas);
  EXPECT_FLOAT_EQ(1990.23f, a->ErrorEpoch);
  // V = VT - 0.090 (BT - VT), B - V = 0.850 (BT - VT).
  EXPECT_NEAR(10.567 - 0.090 * 0.667, a->V, 1e-5);
  EXPECT_NEAR(0.850 * 0.667, a->BMinusV, 1e-5);
  EXPECT_EQ(0, a->Flags);
  // Flagged X: kept at its observed place, motion unknown; a companion at 2.5".
  const CatalogStar* x = Find(lf, "TYC 5-1-1");
  ASSERT_NE(nullptr, x);
  EXPECT_DOUBLE_EQ(45.5, x->RaDeg);
  EXPECT_EQ(0.0f, x->PmRaCosDecMasYr);
  EXPECT_TRUE(std::isnan(x->SigmaPmRaCosDecMasYr));
  EXPECT_EQ(kStarDouble | kStarCloseCompanion, x->Flags);
  EXPECT_EQ(
      "1 stars flagged X (no mean position): kept at their observed Tycho-2 place, motion unknown",
      lf.stats.Notes.at(0));
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(lf.stars[k].RaDeg, crlf.stars[k].RaDeg);
    EXPECT_EQ(lf.stars[k].V, crlf.stars[k].V);
  }
}

// Betelgeuse from two catalogues: Stellarium's Hipparcos star and Tycho-2's
// supplement (moved from 1991.25), within their errors (measured 1.8 mas apart,
// the errors 5 to 9 mas).
TEST(StarSources, OneStarFromTwoSourcesAgreesWithinItsErrors) {
  const Converted tycho =
      Convert("tycho2", {umtest::TestData("data/catalogs/tycho2_suppl_excerpt.dat")});
  const Converted hip =
      Convert("stellarium", {umtest::TestData("data/catalogs/stellarium/stars/default")});
  ASSERT_TRUE(tycho.ok) << tycho.error;
  const CatalogStar* a = Find(tycho, "TYC 129-1873-1");
  const CatalogStar* b = Find(hip, "HIP 27989");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  const double sa =
      PositionSigmaAtMas(a->SigmaRaCosDecMas, a->SigmaPmRaCosDecMasYr, a->ErrorEpoch, 2000.0);
  const double sb =
      PositionSigmaAtMas(b->SigmaRaCosDecMas, b->SigmaPmRaCosDecMasYr, b->ErrorEpoch, 2000.0);
  EXPECT_LT(SeparationMas(a->RaDeg, a->DecDeg, b->RaDeg, b->DecDeg), 3.0 * std::hypot(sa, sb));
  EXPECT_NEAR(0.620 - 0.090 * (2.290 - 0.620), a->V, 1e-5);
}

// The J2000 place of hip2's Betelgeuse against ERFA's space motion from
// 1991.25: the same propagation, so this checks the columns, units and epochs.
TEST(StarSources, Hip2PlaceMovedToJ2000LikeErfa) {
  const Converted c = Convert("hip2", {umtest::TestData("data/catalogs/hip2_excerpt.dat")});
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(1u, c.stars.size());
  const CatalogStar& s = c.stars[0];
  EXPECT_EQ("HIP 27989", StarIdText(s.Id));
  const double dec = 0.1292771719, mas = kMasToRad;
  double ra2, dec2, pmr2, pmd2, px2, rv2;
  ASSERT_LE(
      0, eraPmsafe(1.5497279619, dec, 27.54 * mas / std::cos(dec), 11.30 * mas, 6.55e-3, 0.0,
                   2400000.5, 48348.5625, 2451545.0, 0.0, &ra2, &dec2, &pmr2, &pmd2, &px2, &rv2));
  EXPECT_LT(SeparationMas(s.RaDeg, s.DecDeg, ra2 / kDegToRad, dec2 / kDegToRad), 1.0);
  EXPECT_FLOAT_EQ(6.55f, s.ParallaxMas);
  EXPECT_FLOAT_EQ(0.83f, s.SigmaParallaxMas);
  EXPECT_EQ(5, s.HipSolution);
  EXPECT_EQ(0, s.Flags);                   // a standard five-parameter solution of one component
  EXPECT_NEAR(0.4997 - 0.162, s.V, 1e-6);  // Bessell's table at its red end
}

void WriteGzip(const std::string& path, const std::string& text) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
  gzclose(f);
}

// Two real rows as the archive gives them (Gaia EDR3 gaia_source, every column,
// a quoted designation, as a public repository quotes them): the place, the
// errors and their correlations as published.
TEST(StarSources, RealGaiaArchiveRowsKeepTheirCorrelations) {
  const Converted c = Convert("gaia-csv", {umtest::TestData("data/catalogs/gaia_edr3_real.csv")});
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(2u, c.stars.size());
  const CatalogStar& a = c.stars[0];
  EXPECT_EQ("Gaia DR3 4295806720", StarIdText(a.Id));
  EXPECT_FLOAT_EQ(0.10161827f, a.SigmaRaCosDecMas);
  EXPECT_FLOAT_EQ(0.10133387f, a.SigmaDecMas);
  EXPECT_FLOAT_EQ(0.12293493f, a.RaDecCorr);
  EXPECT_FLOAT_EQ(0.3343367f, a.PmRaPmDecCorr);
  EXPECT_FLOAT_EQ(2016.0f, a.ErrorEpoch);
  EXPECT_FLOAT_EQ(0.16325329f, c.stars[1].RaDecCorr);
  EXPECT_FLOAT_EQ(0.38175407f, c.stars[1].PmRaPmDecCorr);
}

// ECSV as the archive writes it, gzipped: columns found by name in any order,
// null for missing values, places moved from J2016.0 rigorously (ERFA).
TEST(StarSources, GaiaEcsvRowsMovedToJ2000) {
  umtest::TempDir dir;
  const std::string ecsv =
      "# %ECSV 1.0\n# ---\n# datatype:\n# - {name: source_id, datatype: int64}\n"
      "dec,ra,source_id,pmra,pmdec,parallax,radial_velocity,phot_g_mean_mag,bp_rp,ra_error,"
      "dec_error,pmra_error,pmdec_error,ruwe,duplicated_source,non_single_star,ref_epoch,"
      "ra_dec_corr,pmra_pmdec_corr\n"
      "-30.5,120.25,5000000000000000001,-150.5,220.25,40.5,-35.0,11.5,1.2,0.02,0.03,0.025,0.02,"
      "1.6,False,0,2016.0,0.125,-0.25\n"
      "10.0,200.0,6000000000000000002,null,null,null,null,15.25,null,0.8,0.7,null,null,null,True,"
      "1,2016.0,null,null\n";
  WriteGzip(dir.File("gaia.csv.gz"), ecsv);
  const Converted c = Convert("gaia-csv", {dir.File("gaia.csv.gz")});
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(2u, c.stars.size());
  const CatalogStar& a = c.stars[0];
  EXPECT_EQ("Gaia DR3 5000000000000000001", StarIdText(a.Id));
  const double dec = -30.5 * kDegToRad, mas = kMasToRad;
  double ra2, dec2, pmr2, pmd2, px2, rv2;
  ASSERT_LE(0, eraPmsafe(120.25 * kDegToRad, dec, -150.5 * mas / std::cos(dec), 220.25 * mas,
                         40.5e-3, -35.0, 2451545.0 + 16 * 365.25, 0.0, 2451545.0, 0.0, &ra2, &dec2,
                         &pmr2, &pmd2, &px2, &rv2));
  EXPECT_LT(SeparationMas(a.RaDeg, a.DecDeg, ra2 / kDegToRad, dec2 / kDegToRad), 1.0);
  // 16 years of motion: some 4" from the J2016 place.
  EXPECT_GT(SeparationMas(a.RaDeg, a.DecDeg, 120.25, -30.5), 4000.0);
  EXPECT_NEAR(VFromGaia(11.5, 1.2), a.V, 1e-5);
  EXPECT_NEAR(11.5 - (-0.02704 + 0.01424 * 1.2 - 0.2156 * 1.44 + 0.01426 * 1.728), a.V, 1e-5);
  EXPECT_EQ(kStarPoorAstrometry, a.Flags);
  EXPECT_FLOAT_EQ(2016.0f, a.ErrorEpoch);
  EXPECT_FLOAT_EQ(0.125f, a.RaDecCorr);
  EXPECT_FLOAT_EQ(-0.25f, a.PmRaPmDecCorr);
  EXPECT_TRUE(std::isnan(c.stars[1].RaDecCorr));
  // A two-parameter solution: kept at its place, V as G, flagged.
  const CatalogStar& b = c.stars[1];
  EXPECT_DOUBLE_EQ(200.0, b.RaDeg);
  EXPECT_FLOAT_EQ(15.25f, b.V);
  EXPECT_EQ(kStarDuplicatedSource | kStarDouble, b.Flags);
}

TEST(StarSources, Ucac4RecordsOfAZoneFile) {
  umtest::TempDir dir;
  std::string bytes;
  for (int k = 0; k < 2; ++k) {
    unsigned char r[78] = {};
    PutLittleEndian<int32_t>(r + 0, 200000000 + k);                     // RA, mas
    PutLittleEndian<int32_t>(r + 4, 400000000);                         // south pole distance, mas
    PutLittleEndian<int16_t>(r + 8, 12345);                             // model magnitude, mmag
    r[14] = k == 1 ? 1 : 0;                                             // double-star flag
    r[15] = static_cast<unsigned char>(static_cast<int8_t>(15 - 128));  // sigma RA* 15 mas
    r[16] = static_cast<unsigned char>(static_cast<int8_t>(17 - 128));
    PutLittleEndian<int16_t>(r + 20, 9950);  // central epochs 1999.50
    PutLittleEndian<int16_t>(r + 22, 9970);  //               1999.70
    PutLittleEndian<int16_t>(r + 24, -123);  // pmRA*, 0.1 mas/yr
    PutLittleEndian<int16_t>(r + 26, 456);
    r[28] = static_cast<unsigned char>(static_cast<int8_t>(20 - 128));  // 2.0 mas/yr
    r[29] = static_cast<unsigned char>(static_cast<int8_t>(30 - 128));
    PutLittleEndian<int16_t>(r + 46, k == 0 ? 13100 : 20000);  // APASS B
    PutLittleEndian<int16_t>(r + 48, k == 0 ? 12500 : 20000);  // APASS V
    bytes.append(reinterpret_cast<const char*>(r), sizeof r);
  }
  umtest::WriteFile(dir.File("z488"), bytes);
  const Converted c = Convert("ucac4", {dir.File("z488")});
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(2u, c.stars.size());
  EXPECT_EQ("UCAC4 488-000001", StarIdText(c.stars[0].Id));
  EXPECT_EQ("UCAC4 488-000002", StarIdText(c.stars[1].Id));
  EXPECT_DOUBLE_EQ(200000000 / 3.6e6, c.stars[0].RaDeg);
  EXPECT_DOUBLE_EQ(400000000 / 3.6e6 - 90.0, c.stars[0].DecDeg);
  EXPECT_FLOAT_EQ(-12.3f, c.stars[0].PmRaCosDecMasYr);
  EXPECT_FLOAT_EQ(15.0f, c.stars[0].SigmaRaCosDecMas);
  EXPECT_FLOAT_EQ(3.0f, c.stars[0].SigmaPmDecMasYr);
  EXPECT_FLOAT_EQ(1999.6f, c.stars[0].ErrorEpoch);
  EXPECT_FLOAT_EQ(12.5f, c.stars[0].V);  // APASS V
  EXPECT_NEAR(0.6, c.stars[0].BMinusV, 1e-6);
  EXPECT_FLOAT_EQ(12.345f, c.stars[1].V);  // the model magnitude
  EXPECT_EQ(kStarDouble, c.stars[1].Flags);
}

// A damaged input names its file, its line (or record) and its column.
TEST(StarSources, DamagedInputsNameFileLineAndColumn) {
  const std::string tycho =
      umtest::ReadFile(umtest::TestData("data/catalogs/tycho2_catalog_excerpt.dat"));
  std::string bad_pm = tycho;
  bad_pm.replace(tycho.find('\n') + 1 + 41, 7, "   abc ");
  // Integer columns: a number that is no integer of the catalogue's range was
  // cast (undefined behaviour) and stored as TYC 18444596590061-... or HIP 4294967295.
  auto at = [](std::string line, size_t from, const std::string& text) {
    line.replace(from - 1, text.size(), text);
    return line;
  };
  const std::string tycho_line = tycho.substr(0, tycho.find('\n'));
  const std::string hip2 = umtest::ReadFile(umtest::TestData("data/catalogs/hip2_excerpt.dat"));
  const std::string hip2_line = hip2.substr(0, hip2.find('\n'));
  const std::string gaia_head =
      "source_id,ra,dec,pmra,pmdec,parallax,radial_velocity,phot_g_mean_mag,ref_epoch\n";
  const struct {
    const char* format;
    const char* file;
    std::string content;
    const char* expected;
  } cases[] = {
      {"tycho2", "catalog.dat", bad_pm,
       "catalog.dat: line 2: column pmRA (bytes 42-48): '   abc ' is not a number"},
      {"tycho2", "catalog.dat", tycho.substr(0, 150) + "\n",
       "catalog.dat: line 1: column (line length): 150 bytes"},
      {"gaia-csv", "gaia.csv", "source_id,ra,dec,phot_g_mean_mag\n1,10,20,12\n2,x,20,12\n",
       "gaia.csv: line 3: column ra: 'x' is not a number"},
      {"gaia-csv", "gaia.csv", "source_id,ra,dec,phot_g_mean_mag,ra_dec_corr\n1,10,20,12,1.5\n",
       "gaia.csv: line 2: column ra_dec_corr: '1.5' is outside -1 to 1"},
      {"gaia-csv", "gaia.csv", "source_id,ra,dec,phot_g_mean_mag\n1,10,20\n",
       "gaia.csv: line 2: column (count): 3 fields, the header names 4"},
      {"gaia-csv", "gaia.csv", "source_id,dec,phot_g_mean_mag\n1,20,12\n",
       "gaia.csv: line 1: no column 'ra'"},
      {"ucac4", "z001", std::string(78 + 77, '\0'), "z001: record 2: 77 bytes"},
      {"hip2", "hip2.dat", "  27989\n", "hip2.dat: line 1: column (line length): 7 bytes"},
      {"tycho2", "catalog.dat", at(tycho_line, 1, "9e99") + "\n",
       "catalog.dat: line 1: column TYC1 (bytes 1-4): '9e99' is not an integer from 1 to 9537"},
      {"tycho2", "catalog.dat", at(tycho_line, 137, " -5") + "\n",
       "column prox (bytes 137-139): ' -5' is not an integer from 0 to 999"},
      {"hip2", "hip2.dat", at(hip2_line, 1, "    -1") + "\n",
       "hip2.dat: line 1: column HIP (bytes 1-6): '    -1' is not an integer from 1 to 120404"},
      {"hip2", "hip2.dat", at(hip2_line, 8, " -9") + "\n",
       "column Sn (bytes 8-10): ' -9' is not an integer from 0 to 159"},
      {"hip2", "hip2.dat", at(hip2_line, 8, "5.5") + "\n",
       "column Sn (bytes 8-10): '5.5' is not an integer"},
      {"gaia-csv", "gaia.csv", gaia_head + "1,10,20,1,1,1,0,12,1e30\n",
       "gaia.csv: line 2: column ref_epoch: '1e30' is outside 1990 to 2100"},
      {"gaia-csv", "gaia.csv", gaia_head + "1,10,20,1,1,1,1e300,12,2016\n",
       "gaia.csv: line 2: column radial_velocity: '1e300' is outside -1000 to 1000"},
      {"gaia-csv", "gaia.csv", "\xEF\xBB\xBFsource_id,ra,dec,phot_g_mean_mag\n1,10,20,30\n",
       "gaia.csv: line 2: column phot_g_mean_mag: '30' is outside -2 to 25"},
      {"ucac4", "z001", "\x1f\x8b" + std::string(76, '\0'),
       "z001: a gzip-compressed file; UCAC4 zones are read uncompressed (gunzip it first)"},
      {"tycho2dat", "Tycho2.dat", std::string(30, '\0'), "Tycho2.dat: record 2: 3 bytes"},
      {"nosuch", "x", "", "unknown format 'nosuch'"},
  };
  for (const auto& c : cases) {
    umtest::TempDir dir;
    umtest::WriteFile(dir.File(c.file), c.content);
    const Converted r = Convert(c.format, {dir.File(c.file)});
    EXPECT_FALSE(r.ok) << c.expected;
    EXPECT_NE(std::string::npos, r.error.find(c.expected)) << r.error;
  }
}

// The first line of the real hip2.dat (HIP 32349, Sirius), as public copies of
// the catalogue quote it: read at the columns of its byte-by-byte description
// (the reader once took Hpmag from bytes 132-138 and failed on it).
TEST(StarSources, Hip2ReadsTheRealFilesFirstLine) {
  const Converted c = Convert("hip2", {umtest::TestData("data/catalogs/hip2_sirius.dat")});
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(1u, c.stars.size());
  const CatalogStar& s = c.stars[0];
  EXPECT_EQ("HIP 32349", StarIdText(s.Id));
  EXPECT_FLOAT_EQ(379.21f, s.ParallaxMas);
  EXPECT_FLOAT_EQ(1.58f, s.SigmaParallaxMas);
  EXPECT_FLOAT_EQ(0.009f, s.BMinusV);
  EXPECT_FLOAT_EQ(static_cast<float>(VFromHipparcos(-1.0876, 0.009)), s.V);
  EXPECT_NEAR(101.287, s.RaDeg, 0.01);
  EXPECT_NEAR(-16.716, s.DecDeg, 0.01);
}

// Three real lines of Tycho-2's catalog.dat, as public copies of I/259 quote
// them (TYC 1-8-1 and 1-13-1 with mean positions, 1-41-1 flagged X): read at
// the columns of the catalogue's description.
TEST(StarSources, Tycho2ReadsRealLines) {
  const Converted c = Convert("tycho2", {umtest::TestData("data/catalogs/tycho2_real_lines.dat")});
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(3u, c.stars.size());
  EXPECT_EQ("TYC 1-8-1", StarIdText(c.stars[0].Id));
  EXPECT_DOUBLE_EQ(2.31750494, c.stars[0].RaDeg);
  EXPECT_DOUBLE_EQ(2.23184345, c.stars[0].DecDeg);
  EXPECT_FLOAT_EQ(-16.3f, c.stars[0].PmRaCosDecMasYr);
  EXPECT_FLOAT_EQ(-9.0f, c.stars[0].PmDecMasYr);
  EXPECT_FLOAT_EQ(68.0f, c.stars[0].SigmaRaCosDecMas);
  EXPECT_FLOAT_EQ(12.146f, c.stars[0].V);  // BT = VT
  EXPECT_NEAR(8.670 - 0.090 * (10.488 - 8.670), c.stars[1].V, 1e-5);
  EXPECT_EQ("TYC 1-41-1", StarIdText(c.stars[2].Id));
  EXPECT_DOUBLE_EQ(1.80874194, c.stars[2].RaDeg);  // the observed place
  EXPECT_DOUBLE_EQ(2.31573611, c.stars[2].DecDeg);
}

// Inputs that would block, never end, or end early without saying so.
TEST(StarSources, InputsThatAreNotWholeFilesAreRefused) {
  umtest::TempDir dir;
  ASSERT_EQ(0, mkfifo(dir.File("fifo.csv").c_str(), 0644));
  for (const char* format : {"gaia-csv", "tycho2", "hip2"}) {
    SCOPED_TRACE(format);
    const Converted fifo = Convert(format, {dir.File("fifo.csv")});
    EXPECT_FALSE(fifo.ok);
    EXPECT_NE(std::string::npos, fifo.error.find("fifo.csv: Not a regular file")) << fifo.error;
  }
  // A gzip cut after a flush point: every block before it reads, then the end
  // is missing (gzip -t: "unexpected end of file").
  std::string rows = "source_id,ra,dec,phot_g_mean_mag\n";
  for (int k = 1; k <= 2000; ++k) rows += std::to_string(k) + ",10,20,12\n";
  const std::string gz = dir.File("gaia.csv.gz");
  {
    gzFile f = gzopen(gz.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    gzwrite(f, rows.data(), static_cast<unsigned>(rows.size() / 2));
    gzflush(f, Z_FULL_FLUSH);
    gzwrite(f, rows.data() + rows.size() / 2, static_cast<unsigned>(rows.size() - rows.size() / 2));
    gzclose(f);
  }
  // A file of one endless line (a binary file given as CSV).
  umtest::WriteFile(dir.File("one.csv"), std::string(3u << 20, 'x'));
  const Converted endless = Convert("gaia-csv", {dir.File("one.csv")});
  EXPECT_FALSE(endless.ok);
  EXPECT_NE(std::string::npos, endless.error.find("one.csv: line 1: longer than 1048576 bytes"))
      << endless.error;
  const Converted whole = Convert("gaia-csv", {gz});
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(2000u, whole.stars.size());
  const std::string bytes = umtest::ReadFile(gz);
  umtest::WriteFile(gz, bytes.substr(0, bytes.size() * 3 / 4));
  const Converted cut = Convert("gaia-csv", {gz});
  EXPECT_FALSE(cut.ok);
  EXPECT_NE(std::string::npos, cut.error.find("gaia.csv.gz: line ")) << cut.error;
  EXPECT_NE(std::string::npos, cut.error.find("the compressed file is cut short")) << cut.error;
}

// Stellarium's side files: a damaged number is an error naming the file, line
// and field (x27.54 was read as 0).
TEST(StarSources, StellariumSideFileDamageIsAnError) {
  umtest::TempDir dir;
  const std::string source = umtest::TestData("data/catalogs/stellarium/stars/default");
  for (const std::string& name : umtest::ListFiles(source))
    umtest::WriteFile(dir.File(name), umtest::ReadFile(source + "/" + name));
  ASSERT_TRUE(Convert("stellarium", {dir.Path()}).ok);
  std::string pm = umtest::ReadFile(dir.File("hip_pm.dat"));
  const size_t row = pm.find("27989");
  ASSERT_NE(std::string::npos, row) << pm;
  const size_t field = pm.find_first_of(" \t", row);
  const size_t value = pm.find_first_not_of(" \t", field);
  pm.insert(value, "x");
  umtest::WriteFile(dir.File("hip_pm.dat"), pm);
  const Converted bad = Convert("stellarium", {dir.Path()});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(std::string::npos, bad.error.find("hip_pm.dat: line ")) << bad.error;
  EXPECT_NE(std::string::npos, bad.error.find(": field 2: 'x")) << bad.error;
}

TEST(StarCatalogFile, WrittenAndReadBackAndDamageRefused) {
  umtest::TempDir dir;
  CatalogStar s;
  s.Id = GaiaDr3StarId(3322781085254402816u);
  s.RaDeg = 88.5;
  s.DecDeg = -7.25;
  s.V = 12.5f;
  s.Flags = kStarDouble;
  s.Ruwe = 1.2f;
  s.SigmaRaCosDecMas = 3.0f, s.SigmaDecMas = 2.0f;
  s.RaDecCorr = 0.3141f, s.PmRaPmDecCorr = -0.4242f;
  StarCatalogWriter writer(dir.File("stars.cat"), "gaia-csv", "test", 2000.0);
  ASSERT_TRUE(writer.Open());
  ASSERT_TRUE(writer.Add(s));
  ASSERT_TRUE(writer.Add(s));
  ASSERT_TRUE(writer.Commit());
  StarCatalogFileReader reader;
  ASSERT_TRUE(reader.Open(dir.File("stars.cat"))) << reader.Error().Text();
  EXPECT_EQ(2u, reader.Header().Count);
  EXPECT_EQ("gaia-csv", reader.Header().Format);
  CatalogStar back;
  ASSERT_TRUE(reader.Next(&back));
  EXPECT_EQ(s.Id, back.Id);
  EXPECT_EQ(s.RaDeg, back.RaDeg);
  EXPECT_EQ(s.Ruwe, back.Ruwe);
  EXPECT_TRUE(std::isnan(back.RvKmS));
  // The errors' correlations in 1e-4, and in what a search reads in 0.01.
  EXPECT_NEAR(0.3141, back.RaDecCorr, 1e-6);
  EXPECT_NEAR(-0.4242, back.PmRaPmDecCorr, 1e-6);
  MappedStarCatalog mapped;
  ASSERT_TRUE(mapped.Open(dir.File("stars.cat"))) << mapped.Error().Text();
  const StarRecord entry = DecodeStarRecordEntry(mapped.Entry(0), mapped.EntryBytes());
  EXPECT_EQ(31, entry.RaDecCorrHundredths);
  EXPECT_EQ(-42, entry.PmCorrHundredths);
  EXPECT_EQ(30, entry.SigmaTenthMas);  // RA* and Dec each their own
  EXPECT_EQ(20, entry.SigmaDecTenthMas);
  const std::string bytes = umtest::ReadFile(dir.File("stars.cat"));
  std::string other_version = bytes;
  other_version[16] = 9;
  const struct {
    std::string content, expected;
  } damaged[] = {
      {bytes.substr(0, bytes.size() - 1), "index: 18 bands and 412 cells, but the file holds"},
      {bytes.substr(0, 128 + 2 * 88 + 20), "header: 2 stars, but the file holds 324 bytes"},
      {bytes.substr(0, 100), "header: the file is shorter than a catalog's header"},
      {other_version, "header: version 9, this program reads 1 to 3"},
      {"UMBRACAST-STARX\n" + bytes.substr(16), "header: not a star catalog"},
  };
  for (const auto& d : damaged) {
    umtest::WriteFile(dir.File("bad.cat"), d.content);
    StarCatalogFileReader bad;
    EXPECT_FALSE(bad.Open(dir.File("bad.cat")));
    EXPECT_NE(std::string::npos, bad.Error().Text().find(dir.File("bad.cat") + ": " + d.expected))
        << bad.Error().Text();
  }
}

}  // namespace
