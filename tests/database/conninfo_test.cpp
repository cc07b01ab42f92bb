#include "database/conninfo.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace uartburn::database {
namespace {

struct RedactionCase {
  const char* given;
  const char* shown;
};

TEST(ConninfoRedaction, HidesEveryPasswordAndKeepsTheRest) {
  const RedactionCase cases[] = {
      {"service=line3", "service=line3"},
      {"host=db port=5432 password=s3cret dbname=uartburn",
       "host=db port=5432 password=*** dbname=uartburn"},
      {"password = s3cret host=db", "password = *** host=db"},
      {"host=db password='two words' user=st", "host=db password=*** user=st"},
      {"host=db password='it\\'s' user=st", "host=db password=*** user=st"},
      {"password=back\\ slash user=st", "password=*** user=st"},
      {"postgresql://st:s3cret@db.line:5432/uartburn", "postgresql://st:***@db.line:5432/uartburn"},
      {"postgres://st:p%40ss@db/uartburn?sslmode=verify-full",
       "postgres://st:***@db/uartburn?sslmode=verify-full"},
      {"postgresql://db/uartburn?user=st&password=s3cret&sslmode=require",
       "postgresql://db/uartburn?user=st&password=***&sslmode=require"},
      // A careless password holding '@' and '/' is still hidden whole.
      {"postgresql://st:a/b@c@db/uartburn", "postgresql://st:***@db/uartburn"},
      {"postgresql://st@db/uartburn", "postgresql://st@db/uartburn"},
      // Not keyword=value: nothing after "password" is shown.
      {"host=db password s3cret", "host=db password=***"},
  };
  for (const RedactionCase& c : cases) {
    EXPECT_EQ(RedactConninfo(c.given), c.shown) << c.given;
  }
}

TEST(ConninfoRedaction, HidesThePasswordWhereAMessageEchoesIt) {
  EXPECT_EQ(RedactSecrets("invalid URI query parameter: \"p@ss\" near s3cret",
                          "postgresql://st:s3cret@db/x?password=p%40ss"),
            "invalid URI query parameter: \"***\" near ***");
  EXPECT_EQ(RedactSecrets("could not connect", "host=db"), "could not connect");
}

// A user changes the shown "host=db password=*** dbname=uartburn" around the hidden password.
TEST(ConninfoRedaction, AHiddenPasswordLeftInAnEditedStringIsTheOneGiven) {
  struct Case {
    const char* given;
    const char* edited;
    const char* taken;
  };
  const Case cases[] = {
      {"host=db password=s3cret dbname=uartburn", "host=db2 password=*** dbname=line",
       "host=db2 password=s3cret dbname=line"},
      {"host=db password='two words'", "password=*** host=db port=5433",
       "password='two words' host=db port=5433"},
      {"postgresql://st:p%40ss@db/uartburn", "postgresql://st:***@db2/uartburn",
       "postgresql://st:p%40ss@db2/uartburn"},
      {"postgresql://db/u?password=s3cret", "postgresql://db2/u?password=***&sslmode=require",
       "postgresql://db2/u?password=s3cret&sslmode=require"},
      // A password typed over the stars, or none left, is the user's.
      {"host=db password=s3cret", "host=db password=new", "host=db password=new"},
      {"host=db password=s3cret", "service=line3", "service=line3"},
      // Nothing to put back, or another form: as typed.
      {"service=line3", "host=db password=***", "host=db password=***"},
      {"host=db password=s3cret", "postgresql://st:***@db/u", "postgresql://st:***@db/u"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RestoreHiddenPassword(c.edited, c.given), c.taken) << c.edited;
  }
}

TEST(ConninfoChoice, OptionThenEnvironmentThenProfile) {
  EXPECT_EQ(
      ChooseConninfo(std::string("service=a"), "service=b", std::string("service=c"))->conninfo,
      "service=a");
  const auto fromEnvironment = ChooseConninfo(std::nullopt, "service=b", std::string("service=c"));
  EXPECT_EQ(fromEnvironment->conninfo, "service=b");
  EXPECT_EQ(fromEnvironment->source, ConninfoSource::Environment);
  EXPECT_EQ(ChooseConninfo(std::nullopt, nullptr, std::string("service=c"))->source,
            ConninfoSource::Profile);
  EXPECT_FALSE(ChooseConninfo(std::nullopt, nullptr, std::nullopt));
}

TEST(ConninfoChoice, AnEmptyValueIsRefusedNotTakenForTheDefaults) {
  try {
    ChooseConninfo(std::nullopt, " ", std::nullopt);
    FAIL() << "an empty UARTBURN_DATABASE was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("UARTBURN_DATABASE is empty"), std::string::npos);
  }
}

}  // namespace
}  // namespace uartburn::database
