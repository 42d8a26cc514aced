// Desktops against one znserver over loopback HTTPS, on SQLite and on PostgreSQL: N desktops (8,
// 32, 128 by default) each log in, then list, view, add and delete in a loop bounded in count and
// time, flat out and at a busy office's pace (one call per desktop every 100 ms, the desktops'
// beats spread over the 100 ms; a paced run ends after the same number of lists of 1,000 periods
// whatever the desktops, so that their p99s rest on as many samples). Prints calls per second and
// p50/p99 per method, checks the store afterwards (every acknowledged add whole and present, every
// acknowledged delete gone, no start stored twice in a set), the p99 of a list of 1,000 periods
// under load beside one desktop's, the in-process floor and the HTTPS cost of a list of 10 periods
// in the same run, and the process's memory over each run (server and desktops share it).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BusinessServer.h"
#include "data/RowsetXml.h"
#include "PgCluster.h"
#include "RemoteServer.h"
#include "TestService.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using znserver::Day;

namespace {

constexpr const char* kList = "MOVRTANIK_MOVRTANIK_LIST";
constexpr const char* kView = "MOVRTANIK_MOVRTANIK_VIEW";
constexpr const char* kAdd = "MOVRTANIK_MOVRTANIK_ADD";
constexpr const char* kDel = "MOVRTANIK_MOVRTANIK_DEL";
// Set 2 carries 1,000 weekly periods from this Monday, set 4 ten; desktops add one-period monthly
// rules to set 1 from year 3000.
constexpr Day kBigFirst{year{2000} / January / 3};
constexpr int kBig = 1000;
constexpr int kSmall = 10;

struct TSettings {
    std::vector<int> desktops{8, 32, 128};
    double seconds{3};
    int callsPerDesktop{400};
    int pacedLists{300};      // lists of 1,000 periods in each paced run, all desktops together
    double pacedSeconds{150}; // one desktop needs about 80 s for 300
    bool inStep{false};       // paced desktops all on the same beat, the worst an office could do

    bool sqlite{true};
    bool postgres{true};
};

long RssKiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

std::string Text(Day d) {
    return znserver::DayToText(d);
}

void Seed(znserver::TBusinessServer& server) {
    server.SeedIfEmpty([](znserver::TBusinessServer& empty) {
        znserver::SeedDemoData(empty, sys_days{year{2026} / March / 16}, true);
        znserver::SeedDemoPasswords(empty);
        for (int i = 0; i < kBig; ++i)
            empty.StorePeriod(2, kBigFirst + weeks{i}, kBigFirst + weeks{i} + days{6}, 2, 2, "1", "");
        for (int i = 0; i < kSmall; ++i)
            empty.StorePeriod(4, kBigFirst + weeks{i}, kBigFirst + weeks{i} + days{6}, 2, 2, "1", "");
    });
}

// The process's resident memory over a run, sampled every 100 ms, and the heap after it.
struct TMemory {
    long firstKiB{0}, peakKiB{0}, lastKiB{0};
    size_t heapInUse{0}, heapFree{0}; // malloc's blocks in use, and free but held, over all arenas
    long trimmedKiB{0};               // resident after malloc_trim gave back what it could
};

class TMemorySampler {
public:
    TMemorySampler() {
        m_memory.firstKiB = m_memory.peakKiB = RssKiB();
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            while (!m_stop.wait_for(lock, milliseconds{100}, [this] { return m_done; }))
                m_memory.peakKiB = std::max(m_memory.peakKiB, RssKiB());
        });
    }
    ~TMemorySampler() { Stop(); }
    TMemory Stop() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_all();
        if (m_thread.joinable()) m_thread.join();
        m_memory.lastKiB = RssKiB();
        m_memory.peakKiB = std::max(m_memory.peakKiB, m_memory.lastKiB);
        return m_memory;
    }

private:
    TMemory m_memory;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done{false};
    std::thread m_thread;
};

struct TRunResult {
    std::map<std::string, std::vector<double>> ms; // per method
    TMemory memory;
    long calls{0};
    long failures{0};
    double seconds{0};
    std::vector<std::pair<int, Day>> added;   // acknowledged and kept
    std::vector<std::pair<int, Day>> deleted; // acknowledged deletes
    std::string firstFailure;
    std::map<std::string, int> failed; // by method and text
};

// One run: `count` desktops, flat out or paced, bounded by calls and by time.
TRunResult RunDesktops(const std::string& url, int run, int count, bool paced, const TSettings& s) {
    TRunResult total;
    std::mutex mutex;
    std::atomic<bool> go{false};
    std::atomic<int> ready{0};
    std::atomic<int> bigLists{0}; // a paced run's lists of 1,000 claimed so far
    std::vector<std::thread> threads;
    const auto bound =
        duration_cast<steady_clock::duration>(duration<double>(paced ? s.pacedSeconds : s.seconds));
    const auto beat = milliseconds{100};
    steady_clock::time_point start;
    for (int d = 0; d < count; ++d) {
        threads.emplace_back([&, d] {
            TRemoteServer desktop({url, testservice::Certificates().caFile});
            // A busy server refuses logins beyond its login pool: the desktop tries again, a bounded
            // number of times, as a user would.
            std::string refusal;
            for (int attempt = 0; attempt < 50; ++attempt) {
                refusal = desktop.Login("2", "zhangmin-demo-2");
                if (refusal != "服务器繁忙，请稍后再试") break;
                std::this_thread::sleep_for(milliseconds{50 + 10 * attempt});
            }
            TRunResult mine;
            ++ready;
            if (!refusal.empty()) {
                std::lock_guard lock(mutex);
                ++total.failures;
                if (total.firstFailure.empty()) total.firstFailure = refusal;
                return;
            }
            while (!go)
                std::this_thread::sleep_for(milliseconds{1});
            const auto end = start + bound;
            // Desktops in step would all call at once every beat, which no office does: each has
            // its own phase.
            auto due = s.inStep ? start : start + beat * d / count;
            int serial = 0;
            auto call = [&](const char* method, const char* label, const std::string& xml) {
                if (paced) {
                    std::this_thread::sleep_until(due);
                    due = std::max(due + beat, steady_clock::now());
                }
                const auto t0 = steady_clock::now();
                znserver::TCallResult r = desktop.Call(method, xml);
                mine.ms[label].push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
                ++mine.calls;
                if (r.Failed()) {
                    ++mine.failures;
                    ++mine.failed[std::string(method) + ": " + r.error];
                    if (mine.firstFailure.empty()) mine.firstFailure = std::string(method) + ": " + r.error;
                }
                return !r.Failed();
            };
            // A paced run ends when its lists of 1,000 are all taken.
            auto listBig = [&] {
                if (paced && bigLists.fetch_add(1) >= s.pacedLists) return false;
                call(kList, "list 1000", "<param FundID=\"2\"/>");
                return true;
            };
            // Each run adds in a century of its own and each desktop on days of its own, so that no
            // add meets another's start.
            const Day base = Day{year{3000} / January / 1} + days{40000 * run};
            int added = 0;
            Day next = base + days{d};
            bool more = true;
            for (int i = 0; more && (paced || mine.calls < s.callsPerDesktop) && steady_clock::now() < end;
                 ++i) {
                switch (i % 5) {
                case 0:
                    more = listBig();
                    break;
                case 1:
                    call(kList, "list 1 set", "<param FundID=\"1\" BeginDate=\"2026-01-01\"/>");
                    break;
                case 2:
                    call(kView, "view",
                         "<Params FundID=\"2\" BeginDate=\"" + Text(kBigFirst + weeks{i % kBig}) + "\"/>");
                    break;
                case 3:
                    if (call(kAdd, "add",
                             "<param ztbh=\"1\" BeginDate=\"" + Text(next) + "\" EndDate=\"" + Text(next) +
                                 "\" pl=\"1\"/>"))
                        mine.added.emplace_back(d, next);
                    break;
                case 4:
                    // Every other added period is deleted again.
                    if (++serial % 2 == 0 && !mine.added.empty() && mine.added.back().second == next) {
                        if (call(kDel, "delete", "<Params ztbh=\"1\" BeginDate=\"" + Text(next) + "\"/>")) {
                            mine.deleted.push_back(mine.added.back());
                            mine.added.pop_back();
                        }
                    } else {
                        more = listBig();
                    }
                    next = base + days{++added * count + d};
                    break;
                }
            }
            desktop.Logout();
            std::lock_guard lock(mutex);
            for (auto& [k, v] : mine.ms)
                total.ms[k].insert(total.ms[k].end(), v.begin(), v.end());
            total.calls += mine.calls;
            total.failures += mine.failures;
            if (total.firstFailure.empty()) total.firstFailure = mine.firstFailure;
            for (const auto& [k, n] : mine.failed)
                total.failed[k] += n;
            total.added.insert(total.added.end(), mine.added.begin(), mine.added.end());
            total.deleted.insert(total.deleted.end(), mine.deleted.begin(), mine.deleted.end());
        });
    }
    // The logins first (at most 30 s); the clock runs from when all are in.
    for (int i = 0; i < 3000 && ready < count; ++i)
        std::this_thread::sleep_for(milliseconds{10});
    TMemorySampler memory;
    start = steady_clock::now();
    go = true;
    for (std::thread& t : threads)
        t.join();
    total.seconds = duration<double>(steady_clock::now() - start).count();
    total.memory = memory.Stop();
    const struct mallinfo2 heap = mallinfo2();
    total.memory.heapInUse = heap.uordblks;
    total.memory.heapFree = heap.fordblks;
    malloc_trim(0);
    total.memory.trimmedKiB = RssKiB();
    return total;
}

// The store after a run: acknowledged adds whole and present, acknowledged deletes gone, no start
// twice in a set. "" when it holds.
std::string CheckStore(znserver::TBusinessServer& server, const TRunResult& r) {
    for (const auto& [d, start] : r.added) {
        znserver::TCallResult v =
            server.Call(1, kView, "<Params FundID=\"1\" BeginDate=\"" + Text(start) + "\"/>");
        if (v.code != 1 || v.xml.find(Text(start)) == std::string::npos)
            return "acknowledged add of " + Text(start) + " is not stored whole";
    }
    for (const auto& [d, start] : r.deleted) {
        znserver::TCallResult v =
            server.Call(1, kView, "<Params FundID=\"1\" BeginDate=\"" + Text(start) + "\"/>");
        if (v.code != 0) return "acknowledged delete of " + Text(start) + " is still stored";
    }
    znserver::TCallResult all = server.Call(1, kList, "<param FundID=\"1,2,3,4\"/>");
    if (all.Failed()) return all.error;
    // The list is ordered by set and start: a start stored twice in a set would be two rows in a row.
    RecordsetPtr rs = ReadRowsetXml(all.xml);
    if (!rs) return "the list does not read";
    const int set = rs->FieldIndexOrThrow("L_ZTBH"), start = rs->FieldIndexOrThrow("D_KSRQ");
    for (int i = 1; i < rs->RecordCount(); ++i)
        if (rs->ValueAt(i, set).ToInt() == rs->ValueAt(i - 1, set).ToInt() &&
            rs->ValueAt(i, start).ToDate() == rs->ValueAt(i - 1, start).ToDate())
            return "a start is stored twice in set " + rs->ValueAt(i, set).ToString();
    if (rs->RecordCount() < kBig + kSmall) return "the seeded periods are not all there";
    return {};
}

void Print(const char* store, int count, bool paced, const TRunResult& r) {
    const TMemory& m = r.memory;
    std::printf("%-10s %4d desktops %-9s %8.0f calls/s  %ld calls in %.1f s  %ld failed\n", store, count,
                paced ? "paced" : "flat out", static_cast<double>(r.calls) / r.seconds, r.calls, r.seconds,
                r.failures);
    std::printf("    RSS first %ld, peak %ld, last %ld MiB; heap in use %zu MiB, free but held %zu MiB; "
                "RSS after malloc_trim %ld MiB\n",
                m.firstKiB / 1024, m.peakKiB / 1024, m.lastKiB / 1024, m.heapInUse >> 20, m.heapFree >> 20,
                m.trimmedKiB / 1024);
    for (const auto& [method, v] : r.ms)
        std::printf("    %-12s p50 %7.2f ms  p99 %7.2f ms  (%zu)\n", method.c_str(), Percentile(v, 0.5),
                    Percentile(v, 0.99), v.size());
    if (!r.firstFailure.empty()) std::printf("    first failure: %s\n", r.firstFailure.c_str());
    for (const auto& [text, n] : r.failed)
        std::printf("    %5d x %s\n", n, text.c_str());
}

// The in-process floor and the HTTPS cost of a list of 10 periods over a kept-alive connection.
void TransportCost(znserver::TBusinessServer& embedded, const std::string& url) {
    constexpr int kRounds = 2000;
    const std::string xml = "<param FundID=\"4\"/>";
    std::vector<double> local, remote;
    for (int i = 0; i < kRounds; ++i) {
        const auto t0 = steady_clock::now();
        if (embedded.Call(1, kList, xml).code != kSmall) std::puts("    in-process list failed");
        local.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
    }
    TRemoteServer desktop({url, testservice::Certificates().caFile});
    desktop.Login("1", "admin-demo-1");
    for (int i = 0; i < kRounds; ++i) {
        const auto t0 = steady_clock::now();
        if (desktop.Call(kList, xml).code != kSmall) std::puts("    HTTPS list failed");
        remote.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
    }
    const double l = Percentile(local, 0.5), h = Percentile(remote, 0.5);
    std::printf(
        "    list of 10: in-process p50 %.3f ms, HTTPS kept alive p50 %.3f ms: +%.3f ms over the floor "
        "(goal <= 0.3 ms)\n",
        l, h, h - l);
}

void RunStore(const char* name, const std::string& location, const TSettings& s) {
    znserver::TBusinessServer embedded(location);
    embedded.SetLoginSettings({znserver::TPasswordCost::Minimum(), hours{8}, {}});
    Seed(embedded);
    znservice::TServiceOptions options = testservice::TestOptions(location);
    options.workers = *std::max_element(s.desktops.begin(), s.desktops.end()) + 32;
    options.storeConnections = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
    testservice::TRunningService service(options);

    TransportCost(embedded, service.Url());
    std::map<std::pair<int, bool>, double> listP99;
    int run = 0;
    for (bool paced : {true, false}) {
        std::vector<int> counts = s.desktops;
        if (paced && counts.front() != 1) counts.insert(counts.begin(), 1);
        for (int count : counts) {
            TRunResult r = RunDesktops(service.Url(), run++, count, paced, s);
            Print(name, count, paced, r);
            listP99[{count, paced}] = Percentile(r.ms["list 1000"], 0.99);
            const std::string fault = CheckStore(embedded, r);
            std::printf("    store check: %s\n",
                        fault.empty() ? "every acknowledged add and delete holds" : fault.c_str());
        }
    }
    if (listP99.count({1, true}) && listP99.count({32, true}))
        std::printf("    paced list of 1000: p99 with 32 desktops %.2f ms = %.2fx one desktop's %.2f ms "
                    "(goal <= 3x)\n",
                    listP99[{32, true}], listP99[{32, true}] / listP99[{1, true}], listP99[{1, true}]);
}

// What a login costs at the default password cost, and that a wrong password and an unknown user
// take about the same time.
void LoginCost() {
    znserver::TBusinessServer server(":memory:");
    server.SeedIfEmpty([](znserver::TBusinessServer& empty) {
        znserver::SeedDemoData(empty, sys_days{year{2026} / March / 16}, true);
    });
    server.SetPassword(2, "zhangmin-demo-2");
    auto median = [&](const char* code, const char* password) {
        std::vector<double> ms;
        for (int i = 0; i < 4; ++i) {
            const auto t0 = steady_clock::now();
            server.Login(code, password);
            ms.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
        }
        return Percentile(ms, 0.5);
    };
    // A code locks after five failures: each kind has a code of its own.
    const double right = median("2", "zhangmin-demo-2");
    const double wrong = median("2", "wrong-password");
    const double unknown = median("77", "zhangmin-demo-2");
    std::printf(
        "login at the default cost (argon2id, %llu passes, %zu MiB): right %.1f ms, wrong password %.1f ms, "
        "unknown user %.1f ms\n",
        znserver::TPasswordCost::Default().passes, znserver::TPasswordCost::Default().memory >> 20, right,
        wrong, unknown);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // a long run shows its lines as they come
    TSettings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--desktops" && i + 1 < argc) {
            s.desktops.clear();
            for (const std::string& n : {std::string(argv[++i])})
                for (size_t p = 0, q; p <= n.size(); p = q + 1) {
                    q = n.find(',', p);
                    if (q == std::string::npos) q = n.size();
                    s.desktops.push_back(std::clamp(std::atoi(n.substr(p, q - p).c_str()), 1, 256));
                }
        } else if (a == "--seconds" && i + 1 < argc) {
            s.seconds = std::clamp(std::atof(argv[++i]), 0.5, 60.0);
        } else if (a == "--paced-lists" && i + 1 < argc) {
            s.pacedLists = std::clamp(std::atoi(argv[++i]), 10, 10000);
        } else if (a == "--paced-seconds" && i + 1 < argc) {
            s.pacedSeconds = std::clamp(std::atof(argv[++i]), 1.0, 600.0);
        } else if (a == "--in-step") {
            s.inStep = true;
        } else if (a == "--calls" && i + 1 < argc) {
            s.callsPerDesktop = std::clamp(std::atoi(argv[++i]), 10, 100000);
        } else if (a == "--store" && i + 1 < argc) {
            const std::string store = argv[++i];
            s.sqlite = store != "postgresql";
            s.postgres = store != "sqlite";
        } else {
            std::fprintf(
                stderr,
                "usage: bench_desktops [--desktops 8,32,128] [--seconds 3] [--calls 400] "
                "[--paced-lists 300] [--paced-seconds 150] [--in-step] [--store sqlite|postgresql|both]\n");
            return 2;
        }
    }
    std::printf(
        "%u cores; each flat-out run at most %.1f s and %d calls per desktop, each paced run %d lists "
        "of 1,000 in at most %.0f s; RSS at start %ld MiB\n",
        std::thread::hardware_concurrency(), s.seconds, s.callsPerDesktop, s.pacedLists, s.pacedSeconds,
        RssKiB() / 1024);
    LoginCost();
    if (s.sqlite) {
        const fs::path file =
            fs::temp_directory_path() / ("zn-bench-desktops-" + std::to_string(getpid()) + ".db");
        RunStore("SQLite", file.string(), s);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            fs::remove(file.string() + suffix);
    }
    if (s.postgres) {
        teststores::TPgCluster cluster;
        bool installed = true;
        std::string error;
        if (!cluster.Start(installed, error)) {
            std::printf("PostgreSQL: %s\n", error.c_str());
            return installed ? 1 : 0;
        }
        RunStore("PostgreSQL", cluster.Uri(cluster.NewDatabase()), s);
    }
    return 0;
}
