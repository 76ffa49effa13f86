// Composition of logged messages, pending text and the routing of runtime texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host_logging.h"
#include "unit_instance.h"

namespace {
// Appended text is printf-formatted ("pending %d%%; " with 5 gives "pending 5%; ") and waits. It
// goes in front of the next message that is sent; the message after that gets none.
TEST(HostLogging, PendingTextIsPutInFrontOfTheNextSentMessageOnce) {
    UnitInstance unit;
    appendPendingMessage(unit.instance, "unit", fmi2OK, "", "pending %d%%; ", 5);
    logToImporter(unit.instance, "unit", fmi2Warning, "", "%s", "message");
    logToImporter(unit.instance, "unit", fmi2Warning, "", "%s", "second");
    auto messages = unit.host.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "pending 5%; message");
    EXPECT_EQ(messages[1], "second");
}

TEST(HostLogging, PendingTextSurvivesASuppressedOkMessage) {
    // With 0 as the second argument, an fmi2OK message sends nothing, as the empty log below
    // shows. Pending warning text is kept through it and goes in front of the next sent message.
    UnitInstance unit("unit", 0);
    appendPendingMessage(unit.instance, "unit", fmi2Warning, "", "kept ");
    logToImporter(unit.instance, "unit", fmi2OK, "", "dropped");
    EXPECT_TRUE(unit.host.lines().empty());
    logToImporter(unit.instance, "unit", fmi2Error, "", "sent");
    EXPECT_EQ(unit.host.messages(), std::vector<std::string>{"kept sent"});
}

TEST(HostLogging, PendingOkTextIsLostWithLoggingOff) {
    UnitInstance unit("unit", 0);
    // Pending text with fmi2OK status is thrown away rather than carried to the warning.
    appendPendingMessage(unit.instance, "unit", fmi2OK, "", "lost ");
    logToImporter(unit.instance, "unit", fmi2Warning, "", "alone");
    EXPECT_EQ(unit.host.messages(), std::vector<std::string>{"alone"});
}

TEST(HostLogging, OverflowingPendingTextIsDiscardedWhole) {
    // The 200 'a' fit, but adding 100 'b' would make 300, so the whole pending text is dropped,
    // the 'a' too, leaving "end" alone.
    UnitInstance unit;
    appendPendingMessage(unit.instance, "unit", fmi2OK, "", "%s", std::string(200, 'a').c_str());
    appendPendingMessage(unit.instance, "unit", fmi2OK, "", "%s", std::string(100, 'b').c_str());
    logToImporter(unit.instance, "unit", fmi2OK, "", "end");
    EXPECT_EQ(unit.host.messages(), std::vector<std::string>{"end"});

    // 254 characters fit (fewer than the room of 255); 255 do not.
    appendPendingMessage(unit.instance, "unit", fmi2OK, "", "%s", std::string(254, 'c').c_str());
    logToImporter(unit.instance, "unit", fmi2OK, "", "|");
    EXPECT_EQ(unit.host.messages().back(), std::string(254, 'c') + "|");
    appendPendingMessage(unit.instance, "unit", fmi2OK, "", "%s", std::string(255, 'd').c_str());
    logToImporter(unit.instance, "unit", fmi2OK, "", "|");
    EXPECT_EQ(unit.host.messages().back(), "|");
}

TEST(HostLogging, ComposedMessageIsCutAt1022Characters) {
    UnitInstance unit;
    appendPendingMessage(unit.instance, "unit", fmi2OK, "", "%s", std::string(100, 'p').c_str());
    // 100 pending characters plus 2000 of message are cut to 1022: the 100 'p' and the first 922
    // 'm'.
    logToImporter(unit.instance, "unit", fmi2OK, "", "%s", std::string(2000, 'm').c_str());
    std::string message = unit.host.messages().at(0);
    EXPECT_EQ(message.size(), 1022u);
    EXPECT_EQ(message, std::string(100, 'p') + std::string(922, 'm'));
}

TEST(HostLogging, PercentSignsReachAFormattingLoggerUnchanged) {
    UnitInstance unit;
    // The text goes in as the argument of "%s", so its percent signs reach the host logger as
    // plain characters.
    logToImporter(unit.instance, "unit", fmi2OK, "", "%s", "100% %s %n %d");
    EXPECT_EQ(unit.host.messages(), std::vector<std::string>{"100% %s %n %d"});
}

TEST(HostLogging, NumbersAreFormattedInTheCLocaleWhateverTheProcessLocale) {
    UnitInstance unit;
    // setlocale returns null when the locale is missing. The message is logged either way, and the
    // C locale is restored before the skip, because GTEST_SKIP returns from the test.
    const char* german = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    logToImporter(unit.instance, "unit", fmi2OK, "", "%g", 0.5);
    setlocale(LC_NUMERIC, "C");
    if (german == nullptr) GTEST_SKIP() << "no de_DE locale on this machine";
    EXPECT_EQ(unit.host.messages(), std::vector<std::string>{"0.5"});
}

TEST(HostLogging, RuntimeTextsGoToTheEvaluatingInstanceWithHashesDoubled) {
    UnitInstance unit;
    // With no evaluating instance set, a text has nowhere to go and is dropped.
    fmuMessageSink("dropped without receiver", 1, 0);
    EXPECT_TRUE(unit.host.lines().empty());

    setEvaluatingInstance(unit.instance);
    // The third argument sets the status: 0 gives fmi2OK, 1 fmi2Warning, and 2 or another value
    // such as 7 fmi2Error. A second argument of 0 holds the text as pending for the next one.
    fmuMessageSink("a#b", 1, 0);
    fmuMessageSink("warn", 1, 1);
    fmuMessageSink("err", 1, 2);
    fmuMessageSink("other", 1, 7);
    fmuMessageSink("pending#", 0, 0);
    fmuMessageSink("tail", 1, 0);
    setEvaluatingInstance(nullptr);

    auto lines = unit.host.lines();
    // Six texts make five lines because "pending#" is joined to "tail".
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].message, "a##b");
    EXPECT_EQ(lines[0].status, fmi2OK);
    EXPECT_EQ(lines[0].instanceName, "unit");
    EXPECT_EQ(lines[1].status, fmi2Warning);
    EXPECT_EQ(lines[2].status, fmi2Error);
    EXPECT_EQ(lines[3].status, fmi2Error);
    EXPECT_EQ(lines[4].message, "pending##tail");
}

TEST(HostLogging, RuntimeTextIsCutAt4095CharactersWithoutSplittingADoubledHash) {
    UnitInstance unit;
    setEvaluatingInstance(unit.instance);
    std::string text(4094, 'x');
    text += "#yyy";
    fmuMessageSink(text.c_str(), 1, 1);
    setEvaluatingInstance(nullptr);
    // The sink keeps 4094 characters, the doubled '#' does not fit; the logger line is then
    // cut to the composed-message limit.
    EXPECT_EQ(unit.host.messages().at(0), std::string(1022, 'x'));
}

TEST(HostLogging, EvaluatingInstanceIsPerThread) {
    UnitInstance first("first");
    UnitInstance second("second");
    setEvaluatingInstance(first.instance);
    // The other thread starts with no evaluating instance, and what it sets there leaves this
    // thread's instance in place.
    std::thread other([&] {
        EXPECT_EQ(evaluatingInstance(), nullptr);
        setEvaluatingInstance(second.instance);
        fmuMessageSink("from other thread", 1, 1);
        setEvaluatingInstance(nullptr);
    });
    other.join();
    fmuMessageSink("from this thread", 1, 1);
    setEvaluatingInstance(nullptr);
    EXPECT_EQ(first.host.messages(), std::vector<std::string>{"from this thread"});
    EXPECT_EQ(second.host.messages(), std::vector<std::string>{"from other thread"});
}
}  // namespace
