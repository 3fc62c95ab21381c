#include "download/DownloadAddressPolicy.hpp"

#include <gtest/gtest.h>

// Which addresses a page may hand the download, under three sets of origins.
TEST(DownloadAddressPolicyTest, onlyHttpsToRemoteHostsWithoutCredentialsUnlessTheServiceIsLocal) {
    const DownloadAddressPolicy remote(
        Origins{"https://orvo.example", "https://studio-api.orvo.example", ""});
    const DownloadAddressPolicy standIn(
        Origins{"http://127.0.0.1:4100", "http://localhost:4101", ""});
    // A plain http API on this computer, a web site elsewhere.
    const DownloadAddressPolicy mixed(Origins{"https://orvo.example", "http://[::1]:4101", ""});

    constexpr const char* ok = "";
    constexpr const char* http = "plain http, not https";
    constexpr const char* notWeb = "not a web address";
    constexpr const char* credentials = "the address holds a user name or password";
    constexpr const char* local = "the address is on this computer or the local network";
    struct Case {
        const char* address;
        const char* remote;
        const char* standIn;
        const char* mixed;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"https://files.orvo.example/a.wav?sig=1", ok, ok, ok},
             {"HTTPS://Files.Orvo.Example/a.wav", ok, ok, ok},
             {"https://8.8.8.8/a.wav", ok, ok, ok},
             {"https://172.32.0.1/a.wav", ok, ok, ok}, // just past 172.16/12
             {"https://[2606:4700::1111]/a.wav", ok, ok, ok},
             {"https://[64:ff9b::808:808]/a.wav", ok, ok, ok}, // NAT64 to 8.8.8.8
             {"https://100.63.255.255/a.wav", ok, ok, ok},     // just before 100.64/10
             {"https://223.255.255.255/a.wav", ok, ok, ok},    // just before multicast
             {"https://files.orvo.example./a.wav", ok, ok, ok},
             {"http://files.orvo.example/a.wav", http, ok, ok},
             {"ftp://files.orvo.example/a.wav", notWeb, notWeb, notWeb},
             {"file:///etc/passwd", notWeb, notWeb, notWeb},
             {"javascript:alert(1)", notWeb, notWeb, notWeb},
             {"https://", notWeb, notWeb, notWeb},
             {"not an address", notWeb, notWeb, notWeb},
             {"https://user:secret@files.orvo.example/a.wav", credentials, credentials,
              credentials},
             {"https://user@files.orvo.example/a.wav", credentials, credentials, credentials},
             {"https://:@files.orvo.example/a.wav", credentials, credentials, credentials},
             {"https://127.0.0.1/a.wav", local, ok, local},
             {"https://127.9.8.7:8443/a.wav", local, ok, local},
             {"https://localhost/a.wav", local, ok, local},
             {"https://LocalHost./a.wav", local, ok, local},
             {"https://admin.localhost/a.wav", local, ok, local},
             {"https://0.0.0.0/a.wav", local, ok, local},
             // Forms of 127.0.0.1 the resolver reads.
             {"https://127.1/a.wav", local, ok, local},
             {"https://2130706433/a.wav", local, ok, local},
             {"https://0x7f000001/a.wav", local, ok, local},
             {"https://0177.0.0.1/a.wav", local, ok, local},
             {"https://%31%32%37.0.0.1/a.wav", notWeb, notWeb, notWeb},
             {"https://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/a.wav", local, ok, local},
             {"https://files.999/a.wav", local, ok, local}, // no name, not an IP address
             {"https://[::1]/a.wav", local, ok, local},
             {"https://[::ffff:127.0.0.1]/a.wav", local, ok, local},
             {"https://[::ffff:a00:1]/a.wav", local, ok, local}, // 10.0.0.1
             {"https://[::]/a.wav", local, ok, local},
             {"https://10.1.2.3/a.wav", local, ok, local},
             {"https://172.16.0.1/a.wav", local, ok, local},
             {"https://172.31.255.255/a.wav", local, ok, local},
             {"https://192.168.1.1/a.wav", local, ok, local},
             {"https://169.254.169.254/latest/meta-data", local, ok, local},
             {"https://[fe80::1%25eth0]/a.wav", local, ok, local},
             {"https://[fd12:3456::1]/a.wav", local, ok, local},
             {"http://127.0.0.1:4102/a.wav", http, ok, local},
             // Special-purpose networks, and the IPv6 forms that lead to them.
             {"https://100.64.0.1/a.wav", local, ok, local}, // shared (mesh VPNs)
             {"https://100.127.255.255/a.wav", local, ok, local},
             {"https://198.18.0.1/a.wav", local, ok, local}, // benchmarking
             {"https://198.19.255.255/a.wav", local, ok, local},
             {"https://192.0.0.8/a.wav", local, ok, local},   // protocol assignments
             {"https://192.0.2.1/a.wav", local, ok, local},   // documentation
             {"https://192.88.99.1/a.wav", local, ok, local}, // 6to4 relay
             {"https://203.0.113.9/a.wav", local, ok, local},
             {"https://240.0.0.1/a.wav", local, ok, local},
             {"https://255.255.255.255/a.wav", local, ok, local},
             {"https://224.0.0.251/a.wav", local, ok, local}, // multicast
             {"https://239.255.255.250/a.wav", local, ok, local},
             {"https://[::7f00:1]/a.wav", local, ok, local},        // IPv4-compatible
             {"https://[::ffff:0:7f00:1]/a.wav", local, ok, local}, // IPv4-translated
             {"https://[64:ff9b::7f00:1]/a.wav", local, ok, local}, // NAT64
             {"https://[64:ff9b::a00:1]/a.wav", local, ok, local},
             {"https://[64:ff9b:1::808:808]/a.wav", local, ok, local}, // local-use NAT64
             {"https://[2002:7f00:1::]/a.wav", local, ok, local},      // 6to4
             {"https://[2002:c0a8:101::1]/a.wav", local, ok, local},
             {"https://[2001:0:4136:e378::1]/a.wav", local, ok, local}, // Teredo
             {"https://[2001:db8::1]/a.wav", local, ok, local},
             {"https://[3fff::1]/a.wav", local, ok, local},
             {"https://[100::1]/a.wav", local, ok, local}, // discard-only
             {"https://[ff02::1]/a.wav", local, ok, local},
             {"https://[fec0::1]/a.wav", local, ok, local},
             {"https://[5f00::1]/a.wav", local, ok, local},
         }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(remote.refusal(c.address).value_or(""), c.remote);
        EXPECT_EQ(standIn.refusal(c.address).value_or(""), c.standIn);
        EXPECT_EQ(mixed.refusal(c.address).value_or(""), c.mixed);
    }
}
