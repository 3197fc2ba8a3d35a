// The one way an area fills a slot another declares: what a registration
// gives back when it ends, who it refuses, how it moves, and the slots with
// a built-in value.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "common/Registration.h"
#include "common/SecretStore.h"
#include "common/Sinks.h"

namespace {

class IGreeter {
public:
    virtual ~IGreeter() = default;
    virtual int Id() const = 0;
};

class TGreeter : public IGreeter {
public:
    explicit TGreeter(int id) : id_(id) {}
    int Id() const override { return id_; }

private:
    int id_;
};

// A second base in front, so the slot's pointer is not the object's address.
class TPadded {
public:
    // The virtual destructor and the field give this base a size of its own, which pushes the
    // TGreeter part of TOffsetGreeter away from the start of the object.
    virtual ~TPadded() = default;
    int pad = 0;
};
class TOffsetGreeter : public TPadded, public TGreeter {
public:
    TOffsetGreeter() : TGreeter(7) {}
};

// The area name given to the slots these tests make, so that AllSlotsEmpty, FilledSlots and
// ResetSlots can be asked about them apart from the "common" ones.
const char kArea[] = "registration-test";

} // namespace

TEST(Registration, FillsTheSlotForItsLifetimeAndGivesBackWhatItHeld)
{
    TGreeter builtIn(0), a(1), b(2);
    TSlot<IGreeter> plain(kArea, "Plain");
    TSlot<IGreeter> withDefault(kArea, "WithDefault", &builtIn);
    struct Case {
        const char* name;
        TSlot<IGreeter>& slot;
        // What Get gives while no registration holds the slot, and so what must come back when one
        // ends.
        IGreeter* before;
    } cases[] = {
        {"empty slot", plain, nullptr},
        {"slot with a built-in value", withDefault, &builtIn},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slot.Get(), c.before);
        // Empty means that no registration holds the slot, not that Get gives null: withDefault
        // gives builtIn here and still counts as empty.
        EXPECT_TRUE(c.slot.Empty());
        EXPECT_FALSE(c.slot.Filled());
        {
            const TRegistration r(c.slot, &a);
            EXPECT_TRUE(r.Active());
            EXPECT_EQ(c.slot.Get(), &a);
            EXPECT_TRUE(c.slot.Filled());
            EXPECT_FALSE(c.slot.Empty());
        }
        EXPECT_EQ(c.slot.Get(), c.before);
        EXPECT_TRUE(c.slot.Empty());

        // Ended early, the slot takes the next one.
        TRegistration r(c.slot, &a);
        // r stays in scope after this. At the end of the loop body next ends first and then r,
        // which holds nothing by then and must not touch the slot.
        r.Reset();
        EXPECT_FALSE(r.Active());
        EXPECT_EQ(c.slot.Get(), c.before);
        const TRegistration next(c.slot, &b);
        EXPECT_EQ(c.slot.Get(), &b);
    }
    EXPECT_TRUE(AllSlotsEmpty(kArea)) << FilledSlots(kArea).join(u' ').toStdString();
}

TEST(Registration, KeepsThePointerOfTheInterface)
{
    TOffsetGreeter g;
    TSlot<IGreeter> slot(kArea, "Offset");
    const TRegistration r(slot, &g);
    // The cast moves the address from the whole object to its IGreeter part. Were the plain
    // address of g kept instead, the call to Id below would go through the TPadded part.
    ASSERT_EQ(slot.Get(), static_cast<IGreeter*>(&g));
    EXPECT_EQ(slot.Get()->Id(), 7);
}

TEST(Registration, ASecondFillerIsRefusedAndTryRegisterLeavesTheFirst)
{
    TGreeter first(1), second(2);
    TSlot<IGreeter> slot(kArea, "Refusing");
    const TRegistration held(slot, &first);
    // The constructor throws, so no registration exists whose end could empty the slot, and first
    // stays in place.
    EXPECT_THROW(TRegistration refused(slot, &second), std::logic_error);
    EXPECT_EQ(slot.Get(), &first);

    // The same refusal without a throw: the caller learns of it from Active.
    TRegistration tried = TRegistration::TryRegister(slot, &second);
    EXPECT_FALSE(tried.Active());
    EXPECT_EQ(slot.Get(), &first);
    tried.Reset(); // holds nothing: changes nothing
    EXPECT_EQ(slot.Get(), &first);

    TSlot<IGreeter> free(kArea, "Free");
    TRegistration taken = TRegistration::TryRegister(free, &second);
    EXPECT_TRUE(taken.Active());
    EXPECT_EQ(free.Get(), &second);
    taken.Reset();
    EXPECT_EQ(free.Get(), nullptr);
}

TEST(Registration, OneInFrontHandsTheSlotBackToWhoHeldItBefore)
{
    TGreeter below(1), front(2);
    TSlot<IGreeter> slot(kArea, "Stacked");
    TRegistration held(slot, &below);
    {
        // The slot is already held, so the plain constructor would throw here. InFrontOf takes it
        // and remembers below for its own end.
        const TRegistration wrapper = TRegistration::InFrontOf(slot, &front);
        EXPECT_EQ(slot.Get(), &front);
    }
    EXPECT_EQ(slot.Get(), &below);
    EXPECT_TRUE(slot.Filled());
    // The slot is back with held, so a plain registration is refused again.
    EXPECT_THROW(TRegistration refused(slot, &front), std::logic_error);
    // Having been covered for a while does not cost held its claim: its end still empties the
    // slot.
    held.Reset();
    EXPECT_TRUE(slot.Empty());

    // On an empty slot it is a plain registration.
    {
        const TRegistration alone = TRegistration::InFrontOf(slot, &front);
        EXPECT_EQ(slot.Get(), &front);
    }
    EXPECT_TRUE(slot.Empty());
}

TEST(Registration, MovesKeepTheSlotFilledUntilTheLastOwnerEnds)
{
    TGreeter a(1), b(2);
    TSlot<IGreeter> slot(kArea, "Moved");
    TSlot<IGreeter> other(kArea, "Other");
    std::vector<TRegistration> held;
    {
        TRegistration r(slot, &a);
        // The move takes the claim out of r, so the end of r at the closing brace leaves the slot
        // filled.
        held.push_back(std::move(r));
        EXPECT_FALSE(r.Active());
    }
    EXPECT_EQ(slot.Get(), &a);
    held.push_back(TRegistration(other, &b)); // the vector grows: the first moves again
    EXPECT_EQ(slot.Get(), &a);
    EXPECT_EQ(other.Get(), &b);

    // Assigning over a registration ends the one it held.
    TRegistration target;
    // target held nothing, so only the claim on slot moves and a stays in it.
    target = std::move(held[0]);
    EXPECT_EQ(slot.Get(), &a);
    // Here target gives up slot, which turns null, and takes over the claim on other.
    target = std::move(held[1]);
    EXPECT_EQ(slot.Get(), nullptr);
    EXPECT_EQ(other.Get(), &b);
    // Both elements have been moved from, so destroying them changes neither slot.
    held.clear();
    EXPECT_EQ(other.Get(), &b);
    target.Reset();
    EXPECT_TRUE(AllSlotsEmpty(kArea)) << FilledSlots(kArea).join(u' ').toStdString();
}

TEST(Registration, AResetSlotLetsGoOfItsRegistration)
{
    TGreeter builtIn(0), a(1), b(2);
    TSlot<IGreeter> slot(kArea, "Reset", &builtIn);
    TRegistration old(slot, &a);
    // A filled slot is listed as its area, a dot and its name.
    EXPECT_EQ(FilledSlots(kArea), QStringList{QStringLiteral("registration-test.Reset")});
    // This empties the slot while old is still alive, and the built-in value shows again.
    ResetSlots(kArea);
    EXPECT_EQ(slot.Get(), &builtIn);
    EXPECT_TRUE(AllSlotsEmpty(kArea));
    // A new one takes the slot; the old one's end leaves it alone.
    const TRegistration fresh(slot, &b);
    old.Reset();
    EXPECT_EQ(slot.Get(), &b);
}

TEST(Registration, TheCommonSlotsHoldTheirDefaultsWhileNothingIsRegistered)
{
    // One default object serves both the error and the log slot. Each comparison casts it to that
    // slot's interface, since its parts may lie at different addresses.
    EXPECT_EQ(ErrorSinkSlot().Get(), static_cast<IErrorSink*>(&DefaultSink()));
    EXPECT_EQ(LogSinkSlot().Get(), static_cast<ILogSink*>(&DefaultSink()));
    ISecretStore* keychain = SecretStoreSlot().Get();
    ASSERT_NE(keychain, nullptr);
    // Built-in values do not count as filled. This also needs the test program to have left no
    // registration of its own in these slots.
    EXPECT_TRUE(AllSlotsEmpty("common")) << FilledSlots("common").join(u' ').toStdString();

    RecordingSink mine;
    TMemorySecretStore store;
    {
        // One recorder fills both slots. Comparing its whole lists below shows that an error did
        // not also land among the log lines, nor a log line among the errors.
        const TRegistration err(ErrorSinkSlot(), &mine);
        const TRegistration log(LogSinkSlot(), &mine);
        const TRegistration secrets(SecretStoreSlot(), &store);
        AddErr(QStringLiteral("to the list"));
        QelLog(QStringLiteral("to the log"));
        EXPECT_EQ(&SecretStore(), &store);
        EXPECT_EQ(mine.errors(), QStringList{QStringLiteral("to the list")});
        EXPECT_EQ(mine.lines(), QStringList{QStringLiteral("to the log")});
        EXPECT_FALSE(AllSlotsEmpty("common"));
    }
    EXPECT_EQ(ErrorSinkSlot().Get(), static_cast<IErrorSink*>(&DefaultSink()));
    EXPECT_EQ(LogSinkSlot().Get(), static_cast<ILogSink*>(&DefaultSink()));
    EXPECT_EQ(&SecretStore(), keychain);
    EXPECT_TRUE(AllSlotsEmpty("common")) << FilledSlots("common").join(u' ').toStdString();
}
