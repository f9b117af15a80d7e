/*
 * Checks how IP_Address parses, prints and builds addresses, and how the IP singleton resolves
 * names, caches results and hands out queue slots. Refused input has to give an invalid value and
 * also a reported error, which an ErrorCapture collects. The resolver tests share one singleton,
 * so they clear the cache and erase the queue slots they took.
 */
#include <gtest/gtest.h>

#include "core/io/ip.h"
#include "tests/harness/error_capture.h"
#include "tests/net/net_test.h"

using namespace net_test;

TEST(IPAddress, ParsesAndPrintsValidText) {
	struct Case {
		const char *text;
		IP_Address::AddrType type;
		const char *printed;
	} cases[] = {
		{ "127.0.0.1", IP_Address::TYPE_IPV4, "127.0.0.1" },
		{ "0.0.0.0", IP_Address::TYPE_IPV4, "0.0.0.0" },
		{ "255.255.255.255", IP_Address::TYPE_IPV4, "255.255.255.255" },
		{ "::1", IP_Address::TYPE_IPV6, "0:0:0:0:0:0:0:1" },
		{ "::", IP_Address::TYPE_IPV6, "0:0:0:0:0:0:0:0" },
		{ "fe80::1:2", IP_Address::TYPE_IPV6, "fe80:0:0:0:0:0:1:2" },
		{ "2001:DB8:0:0:8:800:200C:417A", IP_Address::TYPE_IPV6, "2001:db8:0:0:8:800:200c:417a" },
		{ "::ffff:192.168.0.1", IP_Address::TYPE_IPV6, "0:0:0:0:0:ffff:c0a8:1" },
		{ "1:2:3:4:5:6:7::", IP_Address::TYPE_IPV6, "1:2:3:4:5:6:7:0" },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		IP_Address ip(String(c.text));
		EXPECT_EQ(ip.type, c.type) << c.text;
		EXPECT_EQ(s(ip), c.printed) << c.text;
		EXPECT_EQ(errors.count(), 0u) << c.text;
		// the printed form reads back as the same address
		EXPECT_TRUE(IP_Address(String(c.printed)) == ip) << c.text;
	}
}

TEST(IPAddress, RefusesMalformedText) {
	// The last entry has seven groups plus an IPv4 tail that counts as two, nine in all where
	// eight fit.
	const char *bad[] = {
		"256.0.0.1", "1.2.3.999", "1.2.3", "1.2.3.4.5", "1.2.3.x", "a.b.c.d", "1..2.3", "-1.2.3.4", "",
		"1:2:3:4:5:6:7:8:9", "1::2::3", ":1:2", "1:2:", "12345::", "g::1", "::1.2.3.256", "1:2:3:4:5:6:7:1.2.3.4",
	};
	for (const char *text : bad) {
		ErrorCapture errors;
		// The extra parentheses matter: without them this would declare a function named ip with a
		// parameter named text.
		IP_Address ip((String(text)));
		EXPECT_EQ(ip.type, IP_Address::TYPE_NONE) << text;
		EXPECT_EQ(s(ip), "") << text;
		EXPECT_TRUE(errors.has("Method/Function Failed.")) << text;
	}
}

TEST(IPAddress, BuiltFromNumbers) {
	// Only the low eight bits of a part count: 0x1FF becomes 255.
	IP_Address v4(10, 1, 2, 0x1FF);
	EXPECT_EQ(s(v4), "10.1.2.255");
	// For IPv6 the four numbers are 32-bit words, two groups each: 0x20010db8 gives 2001:db8 and
	// the final 1 gives 0:1.
	IP_Address v6(0x20010db8, 0, 0, 1, IP_Address::TYPE_IPV6);
	EXPECT_EQ(s(v6), "2001:db8:0:0:0:0:0:1");
	ErrorCapture errors;
	IP_Address none(1, 2, 3, 4, IP_Address::TYPE_ANY);
	EXPECT_EQ(none.type, IP_Address::TYPE_NONE);
	EXPECT_TRUE(errors.has("Method/Function Failed."));
	EXPECT_TRUE(IP_Address("::ffff:127.0.0.1").unmapped() == IP_Address("127.0.0.1"));
}

TEST(IPResolver, ResolvesLoopbackNamesAndCaches) {
	IP *ip = IP::get_singleton();
	ASSERT_NE(ip, nullptr);
	// An entry left by an earlier lookup would otherwise answer the first request.
	ip->clear_cache();
	IP_Address a = ip->resolve_hostname("localhost", IP_Address::TYPE_IPV4);
	EXPECT_EQ(s(a), "127.0.0.1");
	// cached as IPv4: a request for any type is answered from the cache
	EXPECT_EQ(s(ip->resolve_hostname("localhost", IP_Address::TYPE_ANY)), "127.0.0.1");
	EXPECT_EQ(s(ip->call("resolve_hostname", "localhost")), "127.0.0.1");
	// a name that cannot exist (the reserved "invalid" top-level domain)
	EXPECT_FALSE(ip->resolve_hostname("no-such-host.invalid").is_valid());
	ip->clear_cache("localhost");
}

TEST(IPResolver, QueueSlotsRunOutAndErase) {
	IP *ip = IP::get_singleton();
	std::vector<int> ids;
	// Takes every slot, so all must be free at the start. A numeric address is expected to be done
	// at once, with no waiting.
	for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
		int id = ip->resolve_hostname_queue_item("127.0.0.1", IP_Address::TYPE_IPV4);
		ASSERT_NE(id, IP::RESOLVER_INVALID_ID);
		EXPECT_EQ(ip->get_resolve_item_status(id), IP::RESOLVER_STATUS_DONE);
		EXPECT_EQ(s(ip->get_resolve_item_address(id)), "127.0.0.1");
		ids.push_back(id);
	}
	{
		ErrorCapture errors;
		EXPECT_EQ(ip->resolve_hostname_queue_item("127.0.0.1"), IP::RESOLVER_INVALID_ID);
		EXPECT_TRUE(errors.has("Out of resolver queries"));
	}
	// The checks below need slot 0 free again, and the failing lookup needs a slot.
	for (int id : ids)
		ip->erase_resolve_item(id);

	ErrorCapture errors;
	// Index 40 is out of range while 0 is in range but unused. Both return the same status, so
	// only the error text tells them apart.
	EXPECT_EQ(ip->get_resolve_item_status(40), IP::RESOLVER_STATUS_NONE);
	EXPECT_TRUE(errors.has("Index p_id out of size (IP::RESOLVER_MAX_QUERIES)."));
	EXPECT_EQ(ip->get_resolve_item_status(0), IP::RESOLVER_STATUS_NONE);
	EXPECT_TRUE(errors.has("Condition ' resolver->queue[p_id].status==IP::RESOLVER_STATUS_NONE ' is true. returned: IP::RESOLVER_STATUS_NONE"));

	int bad = ip->resolve_hostname_queue_item("no-such-host.invalid");
	EXPECT_EQ(ip->get_resolve_item_status(bad), IP::RESOLVER_STATUS_ERROR);
	EXPECT_FALSE(ip->get_resolve_item_address(bad).is_valid());
	EXPECT_TRUE(errors.has("Condition ' resolver->queue[p_id].status!=IP::RESOLVER_STATUS_DONE ' is true. returned: IP_Address()"));
	ip->erase_resolve_item(bad);
}

TEST(IPResolver, ListsLocalAddresses) {
	Array list = IP::get_singleton()->call("get_local_addresses");
	// Only the loopback address is sure to be there; the others depend on the machine.
	bool loopback = false;
	for (int i = 0; i < list.size(); i++)
		loopback = loopback || String(list[i]) == "127.0.0.1";
	EXPECT_TRUE(loopback);
}
