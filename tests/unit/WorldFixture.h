// A world without a room for tests: no game data, no instances, no globals, errors collected
// without messages; objects get code actions prepared as at start-up.
#pragma once
#include "GameFixture.h"
#include "code/Code_Error.h"
#include "code/Code_Variable.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "world/Event_Context.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Run_Main.h"
#include "world/Variable_World.h"

#include <gtest/gtest.h>

namespace qx {

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetNonInteractive(true);
        Game() = GameData();
        Instances().Clear();
        GlobalVariables().Clear();
        ErrorOptions() = ErrorSettings{false, false, false};
        Errors() = ErrorState();
        CodeErrorFlag = false;
        NewRoom = -1;
        AttachWorldVariables();
    }
    void TearDown() override {
        Instances().Clear();
        Game() = GameData();
        NewRoom = -1;
    }
    void AddCode(int32_t object, int type, int number, const std::string &code) {
        CAction a = test::CodeAction(code);
        ASSERT_TRUE(PrepareAction(a)) << CodeErrorMessage;
        Game().objects.Get(object)->SetEvent(type, number).actions.push_back(std::move(a));
    }
};

} // namespace qx
