#include "shell/ServeCommand.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/RunLog.h"
#include "config/TextFields.h"
#include "shell/PlannerData.h"
#include "shell/PlannerPage.h"
#include "shell/PlannerQuery.h"

namespace {

struct ServeOptions {
  PlannerInputs inputs;
  std::string address = "127.0.0.1";
  int port = 8080;
  int threads = 0;  // 0: every core
  std::string leaflet = "/usr/share/javascript/leaflet";
};

int Usage(const char* program) {
  LogPrintf(
      "Usage: %s serve <events.bin>... [--ephemeris FILE] [--names FILE] [--coastlines FILE]\n"
      "              [--stars FILE] [--address ADDR] [--port N] [--threads N] [--leaflet DIR]\n",
      program);
  LogFlush();
  return 1;
}

bool Fail(const std::string& line) {
  LogPrintf("%s\n", line.c_str());
  LogFlush();
  return false;
}

bool ParseServeOptions(int argc, char** argv, ServeOptions* o) {
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    double number = 0;
    if (a.rfind("--", 0) != 0) {
      o->inputs.events.push_back(a);
    } else if (a == "--ephemeris" && has_value) {
      o->inputs.ephemeris = argv[++i];
    } else if (a == "--names" && has_value) {
      o->inputs.names = argv[++i];
    } else if (a == "--coastlines" && has_value) {
      o->inputs.coastlines = argv[++i];
    } else if (a == "--stars" && has_value) {
      o->inputs.stars = argv[++i];
    } else if (a == "--address" && has_value) {
      o->address = argv[++i];
    } else if (a == "--leaflet" && has_value) {
      o->leaflet = argv[++i];
    } else if ((a == "--port" || a == "--threads") && has_value) {
      const bool port = a == "--port";
      if (!ParseDoubleField(argv[++i], &number) || number != static_cast<int>(number) ||
          number < 0 || number > (port ? 65535 : 256))
        return Fail(a + (port ? " takes a port, 0 (any free one) to 65535"
                              : " takes a count of threads, 0 (every core) to 256"));
      (port ? o->port : o->threads) = static_cast<int>(number);
    } else {
      return Fail("Unknown or incomplete option `" + a + "`");
    }
  }
  if (o->inputs.events.empty()) return Fail("serve: no events file given");
  return true;
}

// The few files of Leaflet the page loads, read once: nothing else of that
// folder is ever served.
bool ReadLeaflet(const std::string& dir, std::map<std::string, PlannerAnswer>* files) {
  const std::pair<const char*, const char*> wanted[] = {
      {"leaflet.js", "application/javascript"},  {"leaflet.css", "text/css"},
      {"images/layers.png", "image/png"},        {"images/layers-2x.png", "image/png"},
      {"images/marker-icon.png", "image/png"},   {"images/marker-icon-2x.png", "image/png"},
      {"images/marker-shadow.png", "image/png"},
  };
  for (const auto& [name, type] : wanted) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf()))
      return Fail("ERROR: File `" + dir + "/" + name +
                  "`: cannot be read (Leaflet draws the page's map: Debian's libjs-leaflet, "
                  "or --leaflet DIR)");
    (*files)["/leaflet/" + std::string(name)] = PlannerAnswer{type, bytes.str(), ""};
  }
  return true;
}

void AnswerJsonError(httplib::Response& res, int status, const std::string& parameter,
                     const std::string& message) {
  nlohmann::json j = {{"error", message}};
  if (!parameter.empty()) j["parameter"] = parameter;
  res.status = status;
  res.set_content(j.dump(), "application/json");
}

QueryParams ParamsOf(const httplib::Request& req) {
  return QueryParams(req.params.begin(), req.params.end());
}

void Answer(httplib::Response& res, const PlannerAnswer& a) {
  res.set_content(a.body, a.content_type.c_str());
  if (!a.file_name.empty())
    res.set_header("Content-Disposition", "attachment; filename=\"" + a.file_name + "\"");
}

// What the API's event parts are called in a path.
bool PartOf(const std::string& name, EventPart* part) {
  static const std::map<std::string, EventPart> parts = {
      {"", EventPart::kSummary},           {"track.geojson", EventPart::kTrack},
      {"path.txt", EventPart::kPathTable}, {"path.csv", EventPart::kPathCsv},
      {"event.kml", EventPart::kKml},      {"event.ics", EventPart::kIcs},
      {"elements.xml", EventPart::kXml},   {"chart.svg", EventPart::kChartSvg},
      {"chart.png", EventPart::kChartPng},
  };
  const auto found = parts.find(name);
  if (found == parts.end()) return false;
  *part = found->second;
  return true;
}

// The parts seen from a place take the place's lon and lat (and the rest of a
// near question); the others take no parameter at all.
bool PlaceParts(EventPart part) {
  return part == EventPart::kSummary || part == EventPart::kIcs || part == EventPart::kKml;
}

void Routes(httplib::Server* server, const PlannerData* data,
            const std::map<std::string, PlannerAnswer>* statics) {
  server->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPlannerPage, "text/html; charset=utf-8");
  });
  server->Get(R"(/leaflet/(leaflet\.(js|css)|images/[a-z0-9-]+\.png))",
              [statics](const httplib::Request& req, httplib::Response& res) {
                const auto found = statics->find(req.path);
                if (found == statics->end()) return AnswerJsonError(res, 404, "", "no such file");
                Answer(res, found->second);
              });
  server->Get("/api/info", [data](const httplib::Request& req, httplib::Response& res) {
    if (!req.params.empty())
      return AnswerJsonError(res, 400, req.params.begin()->first, "unknown parameter");
    res.set_content(data->InfoJson(), "application/json");
  });
  server->Get("/api/coastlines", [data](const httplib::Request&, httplib::Response& res) {
    res.set_content(data->CoastlinesJson(), "application/geo+json");
  });
  server->Get("/api/near", [data](const httplib::Request& req, httplib::Response& res) {
    NearQuery q;
    const QueryError e = ParseNearQuery(ParamsOf(req), &q);
    if (!e.ok()) return AnswerJsonError(res, 400, e.parameter, e.message);
    PlannerAnswer a;
    if (const Status s = data->Near(q, &a); !s.ok())
      return AnswerJsonError(res, 500, "", s.RunText());
    Answer(res, a);
  });
  server->Get(
      R"(/api/(region|period))", [data](const httplib::Request& req, httplib::Response& res) {
        RegionQuery q;
        const QueryError e = req.matches[1] == "period" ? ParsePeriodQuery(ParamsOf(req), &q)
                                                        : ParseRegionQuery(ParamsOf(req), &q);
        if (!e.ok()) return AnswerJsonError(res, 400, e.parameter, e.message);
        PlannerAnswer a;
        if (const Status s = data->Region(q, &a); !s.ok())
          return AnswerJsonError(res, 500, "", s.RunText());
        Answer(res, a);
      });
  server->Get(R"(/api/event/([^/]{1,16})(?:/([a-z.]{1,16}))?)", [data](const httplib::Request& req,
                                                                       httplib::Response& res) {
    int file = 0;
    long record = 0;
    if (!ParseEventId(req.matches[1], &file, &record))
      return AnswerJsonError(res, 400, "id", "takes an event's id, as 0-406");
    EventPart part;
    if (!PartOf(req.matches[2], &part))
      return AnswerJsonError(res, 404, "", "no such part of an event");
    NearQuery place;
    const bool needs_place = part == EventPart::kKml || part == EventPart::kIcs;
    if (needs_place && !req.has_param("lon"))
      return AnswerJsonError(res, 400, "lon", "missing: the download is for a place");
    const bool at_place = PlaceParts(part) && req.has_param("lon");
    if (at_place) {
      const QueryError e = ParseNearQuery(ParamsOf(req), &place);
      if (!e.ok()) return AnswerJsonError(res, 400, e.parameter, e.message);
    } else if (!req.params.empty()) {
      return AnswerJsonError(res, 400, req.params.begin()->first,
                             PlaceParts(part) ? "needs lon and lat" : "unknown parameter");
    }
    PlannerAnswer a;
    const Status s = data->Event(file, record, part, at_place ? &place : nullptr, &a);
    if (s.code == StatusCode::kOutOfRange) return AnswerJsonError(res, 404, "id", s.cause);
    if (s.code == StatusCode::kMissing) return AnswerJsonError(res, 404, "", s.cause);
    if (!s.ok()) return AnswerJsonError(res, 500, "", s.RunText());
    Answer(res, a);
  });
  // Whatever else is asked: a JSON answer, never a page of the library's own.
  server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty())
      AnswerJsonError(res, res.status, "", res.status == 404 ? "no such page" : "bad request");
  });
  server->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        AnswerJsonError(res, 500, "", "the server failed on this request");
      });
}

}  // namespace

int ServeCommand(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "umbracast";
  if (argc < 3) return Usage(program);
  ServeOptions o;
  if (!ParseServeOptions(argc, argv, &o)) return 1;

  // SIGINT and SIGTERM are taken by one thread that stops the server: the
  // others (the library's workers among them, which inherit the mask) never see them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGUSR1);  // the server's own end wakes the stopper
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A client gone mid-answer is the write's failure, not the process's end.
  signal(SIGPIPE, SIG_IGN);

  PlannerData data;
  if (const Status opened = data.Open(o.inputs); !opened.ok())
    return Fail("ERROR: " + opened.RunText()), 2;
  std::map<std::string, PlannerAnswer> statics;
  if (!ReadLeaflet(o.leaflet, &statics)) return 2;

  httplib::Server server;
  const unsigned threads = o.threads > 0 ? static_cast<unsigned>(o.threads)
                                         : std::max(2u, std::thread::hardware_concurrency());
  // The library owns the queue it is given and deletes it.
  server.new_task_queue = [threads] {
    return new httplib::ThreadPool(threads);  // NOLINT(cppcoreguidelines-owning-memory)
  };
  server.set_payload_max_length(4096);  // the API takes questions, never uploads
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_max_count(100);
  Routes(&server, &data, &statics);

  const int port = o.port == 0 ? server.bind_to_any_port(o.address)
                               : (server.bind_to_port(o.address, o.port) ? o.port : -1);
  if (port < 0)
    return Fail("ERROR: serve: cannot listen on " + o.address + " port " + std::to_string(o.port) +
                " (in use, or not an address of this machine)"),
           2;
  std::thread stopper([&server, stop_signals] {
    int got = 0;
    sigwait(&stop_signals, &got);
    server.stop();
  });
  LogPrintf("Serving %s at http://%s:%d/ (Ctrl-C stops)\n",
            data.InfoJson().size() ? "the planner" : "", o.address.c_str(), port);
  LogFlush();
  const bool listened = server.listen_after_bind();
  // The stopper waits for a signal: one the server's own stop never sends.
  pthread_kill(stopper.native_handle(), SIGUSR1);
  stopper.join();
  LogPrintf("Stopped.\n");
  LogFlush();
  return listened ? 0 : 2;
}
