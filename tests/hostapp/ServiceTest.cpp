// znserver's configuration and its refusals to start: each with the operator's reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Config.h"
#include "TestService.h"
#include "TestStores.h"

namespace fs = std::filesystem;

TEST(ServiceConfig, TheExampleReadsAndWrongValuesAreNamed) {
    znservice::TServiceOptions o;
    ASSERT_EQ(znservice::LoadConfig(ZN_EXAMPLE_CONFIG, o), "");
    EXPECT_EQ(o.listen, "0.0.0.0");
    EXPECT_EQ(o.port, 8443);
    EXPECT_EQ(o.certificate, "/etc/znserver/server.crt");
    EXPECT_EQ(o.database, "postgresql:///znbusiness?host=/var/run/postgresql");
    EXPECT_EQ(o.workers, 160);
    EXPECT_EQ(o.maxRequestBytes, 1024u * 1024u);
    EXPECT_EQ(o.login.idleTimeout, std::chrono::hours{8});
    EXPECT_EQ(o.login.cost.passes, znserver::TPasswordCost::Default().passes);

    const fs::path dir = fs::temp_directory_path() / ("zn-config-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct {
        const char* text;
        std::string error; // the end of it; empty: reads
    } cases[] = {
        {"[Server]\nDatabase = store.db\nCertificate = tls/c.pem\n", ""},
        {"[Server]\nPort = 70000\n", "[Server] Port takes a number from 0 to 65535, not '70000'"},
        {"[Limits]\nWorkers = many\n", "[Limits] Workers takes a number from 1 to 4096, not 'many'"},
        {"[Login]\nPasswordCost = cheap\n", "[Login] PasswordCost is 'default' or 'minimum', not 'cheap'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir / "z.conf") << c.text;
        znservice::TServiceOptions read;
        const std::string error = znservice::LoadConfig((dir / "z.conf").string(), read);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(read.database, (dir / "store.db").string());
            EXPECT_EQ(read.certificate, (dir / "tls/c.pem").string());
        } else {
            EXPECT_TRUE(error.ends_with(c.error)) << error;
        }
    }
    EXPECT_EQ(znservice::LoadConfig((dir / "none.conf").string(), o),
              "the configuration file " + (dir / "none.conf").string() + " cannot be read");
    fs::remove_all(dir);
}

TEST(ServiceStart, RefusalsSayWhy) {
    teststores::TStore store(teststores::TKind::Sqlite);
    testservice::TRunningService running(testservice::TestOptions(store.Location()));
    // The test key, as one installed for a group to read.
    const std::string openKey =
        fs::path(testservice::Certificates().key).replace_filename("open.key").string();
    fs::copy_file(testservice::Certificates().key, openKey, fs::copy_options::overwrite_existing);
    fs::permissions(openKey, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    auto startError = [](znservice::TServiceOptions o) -> std::string {
        try {
            znservice::TService service(std::move(o));
            service.Bind();
        } catch (const znservice::EServiceError& e) {
            return e.what();
        }
        return {};
    };
    struct {
        const char* what;
        std::function<void(znservice::TServiceOptions&)> change;
        std::string error; // the start of it
    } cases[] = {
        {"no certificate", [](auto& o) { o.certificate = "/nonexistent/server.crt"; },
         "the certificate file /nonexistent/server.crt cannot be read"},
        {"a key of another pair",
         [](auto& o) {
             o.key = fs::path(testservice::Certificates().caFile).replace_filename("other.key").string();
         },
         "the certificate "},
        {"a port in use", [&](auto& o) { o.port = running.Port(); },
         "port " + std::to_string(running.Port()) + " on 127.0.0.1 cannot be bound"},
        {"plain HTTP off loopback",
         [](auto& o) {
             o.plainHttp = true;
             o.listen = "0.0.0.0";
         },
         "plain HTTP is served only on a loopback address"},
        {"a key its group can read", [&](auto& o) { o.key = openKey; },
         "the key file " + openKey +
             " is open to its group or others (mode 0640): a private key is its "
             "owner's alone (chmod 600 " +
             openKey + ")"},
        {"an unreachable store", [](auto& o) { o.database = "postgresql://nobody@127.0.0.1:1/none"; },
         "the store cannot be opened: "},
        {"a store that cannot be made", [](auto& o) { o.database = "/nonexistent/folder/store.db"; },
         "the store cannot be opened: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        znservice::TServiceOptions o = testservice::TestOptions(store.Location());
        c.change(o);
        const std::string error = startError(o);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(ServiceStart, AConfigurationOthersCanReadIsWarnedOf) {
    const std::string config =
        fs::path(testservice::Certificates().key).replace_filename("znserver.conf").string();
    std::ofstream(config) << "[Server]\n";
    for (const auto& [mode, warned] : {std::pair{fs::perms(0640), false}, std::pair{fs::perms(0644), true}}) {
        fs::permissions(config, mode);
        const std::string warning = znservice::ConfigModeWarning(config);
        EXPECT_EQ(warning.empty(), !warned) << warning;
    }
    EXPECT_EQ(znservice::ConfigModeWarning(config),
              "warning: the configuration file " + config +
                  " is open to others (mode 0644), yet it names the store and the key (chmod 640 " + config +
                  ")");
}

// The log and its index beside the store hold the same data, so they are as private as the store.
TEST(ServiceStart, ANewSqliteStoreAndItsLogAreItsOwnersAlone) {
    teststores::TStore store(teststores::TKind::Sqlite);
    const mode_t old = umask(022);
    {
        znserver::TBusinessServer server(store.Location()); // its schema's commit is in the log
        for (const char* suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            const fs::path file = store.Location() + suffix;
            ASSERT_TRUE(fs::exists(file));
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    umask(old);
    EXPECT_EQ(fs::status(store.Location()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}
