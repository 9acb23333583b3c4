/*
 * Checks the callback slots through which the exports report errors and hand over texts: with the
 * slots empty, calls return null and nothing is noted, and with them filled, texts arrive
 * unchanged, whatever bytes they hold.
 */
#include "tests/support/caller.hpp"

namespace caller {
namespace {

using Callbacks = ExportTest;

TEST_F(Callbacks, AnEmptySlotIsNotCalledAndTheFailureValueComesBack) {
  const Owner grade = create("Grade", "steel");
  const Handle none = nullptr;
  invoke_at<void>(find_export("SWIGRegisterExceptionCallbacks_vdbSwig"), none, none, none, none,
                  none, none, none, none, none, none, none);
  invoke_at<void>(find_export("SWIGRegisterExceptionArgumentCallbacks_vdbSwig"), none, none, none);
  invoke_at<void>(find_export("SWIGRegisterStringCallback_vdbSwig"), none);

  EXPECT_EQ(invoke<Handle>("Grade_name", grade), nullptr);
  EXPECT_EQ(invoke<Handle>("Grade_supplier", grade), nullptr);
  // A null name is an error, but with no slot to report it to, only the null result remains.
  EXPECT_EQ(invoke<Handle>("new_Grade", nullptr), nullptr);
  EXPECT_EQ(raised(), "");

  // The grade was made before the slots were emptied, and its name can be read again afterwards.
  register_callbacks();
  EXPECT_EQ(name_of(grade), "steel");
}

TEST_F(Callbacks, TextsCrossByteForByte) {
  for (const std::string name : {"", "\xff\xfe not UTF-8", "St\xc3\xa4hle"}) {
    EXPECT_EQ(name_of(create("Grade", name)), name);
  }
}

TEST_F(Callbacks, TheLibraryExceptionIsAnObjectToo) {
  const Owner error = own("VDBexception", "new_VDBexception", "a message of some length");
  EXPECT_STREQ(static_cast<std::runtime_error*>(error.get())->what(), "a message of some length");

  EXPECT_EQ(invoke<Handle>("new_VDBexception", nullptr), nullptr);
  EXPECT_EQ(raised(), null_argument("null string"));
}

}  // namespace
}  // namespace caller
