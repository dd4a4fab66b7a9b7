// The libcrypto shipped with Sorvane reads no configuration file. One built with OpenSSL's
// defaults loads openssl.cnf at its first use, from OPENSSL_CONF or else from OPENSSLDIR, a
// path of the build machine that on Windows names a folder any local user may create on the
// current drive; such a file can switch off every cipher or load a provider DLL into the
// program. Here OPENSSL_CONF names a file that leaves no usable algorithm, set before the
// process's first OpenSSL call (this program holds only this test): sealing must not notice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "vault/sealing.h"

namespace sorvane::testing {
namespace {

TEST(OpenSslConfiguration, NoConfigurationFileIsRead) {
    TempDir folder;
    const auto config = folder / "openssl.cnf";
    std::ofstream(config) << "openssl_conf = planted\n"
                             "[planted]\n"
                             "alg_section = planted_algorithms\n"
                             "[planted_algorithms]\n"
                             "default_properties = provider=planted\n";
    ASSERT_EQ(::_wputenv_s(L"OPENSSL_CONF", config.wstring().c_str()), 0);

    const SecretBytes key = generate_key("correct horse");
    const Fernet fernet(key.view());
    const auto opened = fernet.decrypt(fernet.encrypt("a note"));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(std::string(opened->view()), "a note");
}

}  // namespace
}  // namespace sorvane::testing
