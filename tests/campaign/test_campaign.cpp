// What the campaign decides without a server: which connection texts it
// refuses, how it reads the selection's times, the SQL literals it builds,
// the identity of a record file, and that a cell judged from a database's
// aggregates is judged as the in-memory statistics judge it.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "campaign/campaigndb.h"
#include "campaign/campaignselect.h"
#include "campaign/filekey.h"
#include "coverage/cellstats.h"
#include "support/testsupport.h"

namespace {

// TZ for one test, restored after it.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(CampaignConnection, PasswordsNeverComeFromTheCommandLine) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"PG:dbname=fleet host=/run/postgresql user=drive", true},
        {"pg:dbname=fleet", true},
        {"PG:dbname='my password=x' user=drive", true},  // inside a quoted value it is no keyword
        {"PG:application_name=password", true},
        {"PG:postgresql://drive@db.example/fleet", true},
        {"PG:dbname=fleet password=secret", false},
        {"PG:dbname=fleet PASSWORD = 'with space'", false},
        {"PG:postgresql://drive:secret@db.example/fleet", false},
        {"PG:postgresql://drive@db.example/fleet?password=secret", false},
        {"dbname=fleet host=db", false},  // not named as GDAL names it
        {"PG:", false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(c.accepted, Campaign_CheckConnection(c.text, error)) << c.text << ": " << error;
        if (!c.accepted) {
            EXPECT_EQ(std::string::npos, error.find('\n')) << error;
        }
    }
}

TEST(CampaignSelection, TimesInIso8601WithAndWithoutZone) {
    ZoneScope berlin("Europe/Berlin");
    const double june1 = 1780308000.0;  // 2026-06-01T10:00:00Z
    const struct {
        const char* text;
        bool endOfDay;
        double expected;
    } good[] = {
        {"2026-06-01T10:00:00Z", false, june1},
        {"2026-06-01T12:00:00+02:00", false, june1},
        {"2026-06-01t05:00-0500", false, june1},
        {"2026-06-01 12:00", false, june1},  // local summer time
        {"2026-06-01T10:00:00.25Z", false, june1 + 0.25},
        {"2026-06-01", false, june1 - 12 * 3600},    // local midnight
        {"2026-06-01", true, june1 + 12 * 3600},     // the next local midnight
        {"2026-03-29", true, 1774821600.0},          // a 23-hour day ends at 22:00 UTC
        {"2026-01-15", false, 1768431600.0},         // winter: UTC+1
    };
    for (const auto& c : good) {
        double t = 0.0;
        ASSERT_TRUE(Campaign_ParseTime(c.text, c.endOfDay, t)) << c.text;
        EXPECT_DOUBLE_EQ(c.expected, t) << c.text;
    }
    for (const char* bad : {"yesterday", "2026-6-1", "2026-13-01", "2026-06-01T25:00", "2026-06-01T10",
                            "2026-06-01T10:00Zjunk", "2026-06-01T10:00+2", "", "2026-06-01T10:00:00."}) {
        double t = 0.0;
        EXPECT_FALSE(Campaign_ParseTime(bad, false, t)) << bad;
    }
}

TEST(CampaignSelection, ConditionsNameOnlyWhatWasSelected) {
    EXPECT_EQ("TRUE", Campaign_SampleCondition({}));
    CampaignSelection s;
    s.standard = "DVB-T / DVB-H";
    s.frequencyMHz = 474.0;
    s.fromUtc = 1780308000.0;
    const std::string samples = Campaign_SampleCondition(s), drives = Campaign_DriveCondition(s);
    EXPECT_NE(std::string::npos, samples.find("time_utc >= to_timestamp(1780308000)")) << samples;
    EXPECT_EQ(std::string::npos, samples.find("time_utc <")) << samples;
    EXPECT_NE(std::string::npos, samples.find("lower(standard) = lower('DVB-T / DVB-H')")) << samples;
    EXPECT_NE(std::string::npos, drives.find("end_utc >= to_timestamp(1780308000)")) << drives;
}

TEST(CampaignSql, LiteralsCannotBreakOutAndNumbersIgnoreTheLocale) {
    EXPECT_EQ("'O''Brien''s drive'", Campaign_SqlText("O'Brien's drive"));
    EXPECT_EQ("'ab'", Campaign_SqlText(std::string("a\0b", 3)));
    EXPECT_EQ("'''; DROP TABLE drives; --'", Campaign_SqlText("'; DROP TABLE drives; --"));
    EXPECT_EQ("\"level \"\"x\"\"\"", Campaign_SqlName("level \"x\""));
    EXPECT_EQ("NULL", Campaign_SqlNumber(NAN));
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const std::string third = Campaign_SqlNumber(1.0 / 3.0);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ("0.33333333333333331", third);  // every digit a double needs to come back the same
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 not installed; checked in the C locale only";
}

TEST(CampaignFileKey, TheContentNamesTheFile) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(3 << 20);  // more than one read buffer
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    WriteWholeFile(dir.file("a.dtr"), bytes);
    WriteWholeFile(dir.file("copy under another name.dtr"), bytes);
    bytes[bytes.size() - 1] ^= 1;
    WriteWholeFile(dir.file("b.dtr"), bytes);
    WriteWholeFile(dir.file("empty.dtr"), {});
    CampaignFileKey a, copy, b, empty;
    std::string error;
    ASSERT_TRUE(Campaign_FileKey(dir.file("a.dtr"), a, error)) << error;
    ASSERT_TRUE(Campaign_FileKey(dir.file("copy under another name.dtr"), copy, error)) << error;
    ASSERT_TRUE(Campaign_FileKey(dir.file("b.dtr"), b, error)) << error;
    ASSERT_TRUE(Campaign_FileKey(dir.file("empty.dtr"), empty, error)) << error;
    EXPECT_EQ(a.sha256, copy.sha256);
    EXPECT_NE(a.sha256, b.sha256);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), a.size);
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", empty.sha256);  // SHA-256 of nothing
    EXPECT_FALSE(Campaign_FileKey(dir.file("missing.dtr"), a, error));
    EXPECT_NE(std::string::npos, error.find("missing.dtr")) << error;
}

// A database hands over n, median, stddev and the count meeting the
// threshold; judged from those, a cell gets what the in-memory statistics give.
TEST(CoverageJudge, AggregatesAreJudgedAsTheValuesAre) {
    const struct {
        std::vector<double> values;
        CoverageRule rule;
    } cases[] = {
        {{50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70}, {true, 60.0, 0, true, 5}},  // own sigma (11 values)
        {{61, 63, 65}, {true, 60.0, 0, true, 2}},                                     // planning sigma 5.5 dB
        {{55, 55, 55, 55, 55, 55, 55, 55, 55, 55}, {true, 60.0, 0, true, 5}},         // no spread, below
        {{1, 1, 0, 1}, {true, 1.0, 3, false, 5}},                                     // sync share, too few
        {{100, 300, 150, 250, 190, 210}, {true, 200.0, 1, false, 5}},                 // BER: lower is better
        {{-3, 4, -1}, {true, 2.0, 2, false, 1}},                                      // nearer zero
        {{70, 71}, {false, 0.0, 0, true, 5}},                                         // no threshold
        {{}, {true, 60.0, 0, true, 5}},                                               // no valid value
    };
    for (const auto& c : cases) {
        std::vector<double> values = c.values;
        const ChannelStatistics expected = Coverage_Statistics(values, c.rule);
        ChannelStatistics s;
        s.n = static_cast<int>(c.values.size());
        s.median = expected.median;
        s.stddev = expected.stddev;
        std::size_t ok = 0;
        for (double v : c.values) ok += Coverage_Meets(v, c.rule.threshold, c.rule.ratingKind) ? 1 : 0;
        Coverage_Judge(s, ok, c.rule);
        EXPECT_EQ(expected.cls, s.cls) << c.values.size();
        for (auto [a, b] : {std::pair{expected.shareOk, s.shareOk}, std::pair{expected.sigma, s.sigma},
                            std::pair{expected.locationProbability, s.locationProbability}}) {
            EXPECT_EQ(std::isnan(a), std::isnan(b)) << c.values.size();
            if (!std::isnan(a)) {
                EXPECT_DOUBLE_EQ(a, b) << c.values.size();
            }
        }
    }
}

}  // namespace
