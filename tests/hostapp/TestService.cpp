// The test certificates made once with openssl, the test service's options, and the service run and
// stopped in its thread.
#include "TestService.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testservice {

namespace {

// The command goes through the shell with its output discarded, so the exception names the command
// but not what openssl said.
void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl failed: " + command);
}

struct TFolder {
    fs::path path;
    ~TFolder() {
        std::error_code ec;
        // An empty path means no folder was ever chosen. The error code keeps a failed removal
        // from throwing out of a destructor.
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

} // namespace

const TCertificates& Certificates() {
    // Declared apart from the result, so the folder is removed at exit even if a later step
    // throws. In that case the next call runs all the steps again.
    static TFolder folder;
    static const TCertificates made = [] {
        folder.path = fs::temp_directory_path() / ("zn-tls-" + std::to_string(getpid()));
        fs::create_directories(folder.path);
        // The keys are made in here before they can be made private themselves.
        fs::permissions(folder.path, fs::perms::owner_all);
        const std::string d = folder.path.string() + "/";
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        Run("openssl req -x509 " + key + " -keyout " + d + "ca.key -out " + d +
            "ca.crt -days 2 -subj /CN=zn-test-ca");
        Run("openssl req -x509 " + key + " -keyout " + d + "other.key -out " + d +
            "other.crt -days 2 -subj /CN=zn-other-ca");
        // Without -x509 this gives only a signing request; the CA signs it below.
        Run("openssl req " + key + " -keyout " + d + "server.key -out " + d +
            "server.csr -subj /CN=127.0.0.1");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // openssl reads it.
        std::ofstream(d + "ext.cnf") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
        Run("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.crt -CAkey " + d +
            "ca.key -CAcreateserial -out " + d + "server.crt -days 2 -extfile " + d + "ext.cnf");
        for (const char* key : {"server.key", "other.key"})
            fs::permissions(d + key, fs::perms::owner_read | fs::perms::owner_write);
        return TCertificates{d + "ca.crt", d + "other.crt", d + "server.crt", d + "server.key"};
    }();
    return made;
}

znservice::TServiceOptions TestOptions(const std::string& database) {
    znservice::TServiceOptions o;
    o.listen = "127.0.0.1";
    // Port 0 lets the system pick a free one; Bind() returns the port actually taken.
    o.port = 0;
    o.certificate = Certificates().certificate;
    o.key = Certificates().key;
    o.database = database;
    o.workers = 16;
    o.storeConnections = 4;
    o.login.cost = znserver::TPasswordCost::Minimum();
    return o;
}

TRunningService::TRunningService(znservice::TServiceOptions options)
    : m_service(std::make_unique<znservice::TService>(std::move(options))) {
    // Binding before the thread starts makes Port() and Url() valid once the constructor returns,
    // and an exception here leaves no thread behind.
    m_port = m_service->Bind();
    m_thread = std::thread([this] { m_service->Run(); });
}

TRunningService::~TRunningService() {
    Stop();
}

// Waits at most 500 × 10 ms, about 5 seconds, for the loop to run, then asks it to stop
// regardless. After the join the thread is no longer joinable, so a second call, such as the
// destructor's, does nothing.
void TRunningService::Stop() {
    if (!m_thread.joinable()) return;
    // A stop before the loop runs would be lost.
    for (int i = 0; i < 500 && !m_service->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_service->Stop();
    m_thread.join();
}

} // namespace testservice
