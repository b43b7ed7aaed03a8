#include "campaign/campaigndb.h"

#include <cpl_conv.h>
#include <cpl_error.h>

#include <cctype>
#include <cmath>
#include <mutex>

#include "platform/text.h"

namespace {

// Keeps two programs that start on an empty database from creating the same tables at once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7350301)";

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS drives ("
    " drive_id bigserial PRIMARY KEY,"
    " content_sha256 text NOT NULL UNIQUE,"
    " file_size bigint NOT NULL,"
    " imported_utc timestamptz NOT NULL DEFAULT now(),"
    " file text, path text, description text, standard text, frequency_mhz double precision,"
    " analyzer_type text, serial_number text, firmware_version text, input text, antenna text,"
    " k_factor_db_m double precision, created_utc timestamptz, software_version text, level_unit text,"
    " level_offset_db double precision, sample_count bigint, skipped_samples bigint,"
    " positioned_samples bigint, start_utc timestamptz, end_utc timestamptz,"
    " input_impedance_ohm double precision, level_k_factor_db_m double precision, channels text[])",
    "CREATE TABLE IF NOT EXISTS sample_columns ("
    " column_name text PRIMARY KEY, channel text NOT NULL UNIQUE,"
    " rating_kind integer NOT NULL, level boolean NOT NULL)",
    "CREATE TABLE IF NOT EXISTS samples ("
    " fid bigserial PRIMARY KEY,"
    // No foreign key: a drive's samples are written in the transaction of its drive row, and a
    // per-row key check would cost a fifth of the import.
    " drive_id bigint NOT NULL,"
    " sample_index integer NOT NULL,"
    " file text, standard text, frequency_mhz double precision, time_utc timestamptz,"
    " gap_filled boolean, stationary boolean, speed_kmh double precision, status text,"
    " geom geometry(Point, 4326))",
    "CREATE INDEX IF NOT EXISTS samples_geom_idx ON samples USING gist (geom)",
};

void RegisterOnce() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The keywords of a libpq "key=value key='quoted value'" text.
std::vector<std::string> ConnectionKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::size_t i = 0;
    auto space = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    while (true) {
        space();
        if (i >= text.size()) break;
        std::string key;
        while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i]))) key += text[i++];
        keys.push_back(Lower(key));
        space();
        if (i < text.size() && text[i] == '=') ++i;
        space();
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        }
    }
    return keys;
}

// A password in a URI: "postgresql://user:secret@host" or "?password=".
bool UriHasPassword(const std::string& uri) {
    const std::string lower = Lower(uri);
    if (lower.find("password=") != std::string::npos) return true;
    const auto scheme = lower.find("://");
    const auto at = lower.find('@', scheme + 3);
    if (at == std::string::npos) return false;
    const std::string user = lower.substr(scheme + 3, at - scheme - 3);
    return user.find(':') != std::string::npos;
}

}  // namespace

CampaignQuietGdal::CampaignQuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
}

CampaignQuietGdal::~CampaignQuietGdal() { CPLPopErrorHandler(); }

std::string Campaign_LastError() {
    std::string m = CPLGetLastErrorMsg();
    const std::string prefix = "PQconnectdb failed.";
    if (m.rfind(prefix, 0) == 0) m.erase(0, prefix.size());
    std::string out;
    for (char c : m) {
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.empty() ? "unknown error" : out;
}

bool Campaign_CheckConnection(const std::string& text, std::string& error) {
    if (Lower(text.substr(0, 3)) != "pg:" || text.size() == 3) {
        error = "The database must be named as GDAL names it: PG:\"dbname=... host=... user=...\".";
        return false;
    }
    const std::string rest = text.substr(3);
    const std::string lower = Lower(rest);
    bool password = false;
    if (lower.rfind("postgresql://", 0) == 0 || lower.rfind("postgres://", 0) == 0) {
        password = UriHasPassword(rest);
    } else {
        for (const std::string& key : ConnectionKeys(rest)) password = password || key == "password";
    }
    if (password) {
        error = "No password in the connection text (it would show in the process list): "
                "give it in PGPASSWORD or ~/.pgpass.";
        return false;
    }
    return true;
}

bool Campaign_Open(const std::string& text, CampaignDb& db, std::string& error) {
    if (!Campaign_CheckConnection(text, error)) return false;
    RegisterOnce();
    db.connection = text;
    if (!Campaign_Reopen(db, error)) return false;
    bool postgis = false;
    if (!Campaign_Query(db, "SELECT 1 AS present FROM pg_extension WHERE extname = 'postgis'",
                        [&](OGRFeature&) { return postgis = true, false; }, error))
        return false;
    if (!postgis) {
        error = kCampaignNoPostgis;
        db.ds.reset();
        return false;
    }
    return true;
}

bool Campaign_Reopen(CampaignDb& db, std::string& error) {
    CampaignQuietGdal quiet;
    db.ds.reset();
    db.ds.reset(GDALDataset::Open(db.connection.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    if (db.ds) return true;
    error = "Could not connect to the database: " + Campaign_LastError();
    if (error.find("no password supplied") != std::string::npos)
        error += " (give the password in PGPASSWORD or ~/.pgpass)";
    return false;
}

bool Campaign_EnsureSchema(CampaignDb& db, std::string& error) {
    if (!Campaign_Begin(db, error)) return false;
    bool ok = Campaign_Exec(db, kSchemaLock, error);
    for (const char* sql : kSchema) ok = ok && Campaign_Exec(db, sql, error);
    if (ok && Campaign_Commit(db, error)) return true;
    Campaign_Rollback(db);
    error = "Could not create the campaign tables: " + error;
    return false;
}

bool Campaign_Exec(CampaignDb& db, const std::string& sql, std::string& error) {
    return Campaign_Query(db, sql, {}, error);
}

bool Campaign_Query(CampaignDb& db, const std::string& sql, const std::function<bool(OGRFeature&)>& row,
                    std::string& error) {
    if (!db.ds) {
        error = "The database is not open.";
        return false;
    }
    CampaignQuietGdal quiet;
    OGRLayer* result = db.ds->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (CPLGetLastErrorType() >= CE_Failure) {
        error = Campaign_LastError();
        if (result) db.ds->ReleaseResultSet(result);
        return false;
    }
    if (!result) return true;
    bool more = true;
    for (OGRFeatureUniquePtr f(result->GetNextFeature()); f && more; f.reset(result->GetNextFeature()))
        more = !row || row(*f);
    const bool failed = CPLGetLastErrorType() >= CE_Failure;
    if (failed) error = Campaign_LastError();
    db.ds->ReleaseResultSet(result);
    return !failed;
}

bool Campaign_Begin(CampaignDb& db, std::string& error) {
    CampaignQuietGdal quiet;
    if (db.ds && db.ds->StartTransaction(TRUE) == OGRERR_NONE) return true;
    error = "Could not start a transaction: " + Campaign_LastError();
    return false;
}

bool Campaign_Commit(CampaignDb& db, std::string& error) {
    CampaignQuietGdal quiet;
    if (db.ds->CommitTransaction() == OGRERR_NONE && CPLGetLastErrorType() < CE_Failure) return true;
    error = Campaign_LastError();
    return false;
}

void Campaign_Rollback(CampaignDb& db) {
    CampaignQuietGdal quiet;
    if (db.ds) db.ds->RollbackTransaction();
}

std::string Campaign_SqlText(std::string_view utf8) {
    std::string out = "'";
    for (char c : utf8) {
        if (c == '\0') continue;
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string Campaign_SqlNumber(double value) {
    if (!std::isfinite(value)) return "NULL";
    return Text_Format("%.17g", value);
}

std::string Campaign_SqlName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}
