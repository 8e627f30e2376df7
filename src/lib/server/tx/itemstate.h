// itemstate.h - the state machine of defects and features as one table:
// the state words, and for every step that a state-change request names
// its target word, its action names, who passes it without the access
// test, the states it may start from (with the component's
// design-size-review switch off and on) and its refusals.  The dispatchers
// of defectstate.cpp run from it and the tests read it.
//
// The guards that are not a matter of the state alone belong to the steps:
// design again from design needs remarks; size needs a design note; review
// needs every sizing record marked; return from working needs no track;
// verify needs every track complete.  "closed" is reached only by the
// automatic close (txverify.h), never by a request.
#pragma once

#include <cstring>

// The state words, one bit each.
enum ItemStateBit : unsigned {
    ST_OPEN = 1u << 0,
    ST_DESIGN = 1u << 1,
    ST_SIZE = 1u << 2,
    ST_REVIEW = 1u << 3,
    ST_WORKING = 1u << 4,
    ST_VERIFY = 1u << 5,
    ST_CLOSED = 1u << 6,
    ST_CANCELED = 1u << 7,
    ST_RETURNED = 1u << 8,
};

struct ItemStateWord {
    const char *word;
    unsigned bit;
};

inline constexpr ItemStateWord itemStateWords[] = {
    {"open", ST_OPEN},       {"design", ST_DESIGN}, {"size", ST_SIZE},
    {"review", ST_REVIEW},   {"working", ST_WORKING}, {"verify", ST_VERIFY},
    {"closed", ST_CLOSED},   {"canceled", ST_CANCELED}, {"returned", ST_RETURNED},
};

// The bit of a state word, 0 for a word that is no state.
inline unsigned itemStateBit(const char *word) {
    for (const ItemStateWord &s : itemStateWords) {
        if (word != nullptr && strcmp(word, s.word) == 0) return s.bit;
    }
    return 0;
}

// The steps that a request can name.
enum ItemStepKind { STEP_ACCEPT, STEP_CANCEL, STEP_RETURN, STEP_REOPEN, STEP_VERIFY, STEP_DESIGN, STEP_SIZE,
                    STEP_REVIEW };

// One step of the machine.
struct ItemStep {
    ItemStepKind kind;
    const char *target;                       // the request's state word
    const char *defectAction, *featureAction; // action names (exits, subscribers, audit)
    bool dsrOnly;                             // refused with 1273 while the DSR switch is off
    bool byOriginator;                        // the originator passes without the access test, else the owner
    int defectAuthority, featureAuthority;    // the refusal that follows 222 or 278
    unsigned from, fromDsr;                   // the states it starts from: DSR switch off, on
    int defectState, featureState;            // the refusal of another state, DSR off
    int defectStateDsr, featureStateDsr;      // the same with DSR on
    const char *to;                           // the state it leaves the record in ("verify" may close)
};

inline constexpr unsigned ST_DSR_STATES = ST_DESIGN | ST_SIZE | ST_REVIEW;

inline constexpr ItemStep itemSteps[] = {
    {STEP_ACCEPT, "working", "DefectAccept", "FeatureAccept", false, false, 224, 279, ST_OPEN | ST_RETURNED,
     ST_REVIEW, 61, 1272, 1271, 262, "working"},
    {STEP_CANCEL, "canceled", "DefectCancel", "FeatureCancel", false, true, 226, 281, ST_OPEN | ST_RETURNED,
     ST_OPEN | ST_RETURNED, 62, 263, 62, 263, "canceled"},
    {STEP_RETURN, "returned", "DefectReturn", "FeatureReturn", false, false, 227, 282,
     ST_OPEN | ST_DSR_STATES | ST_WORKING, ST_OPEN | ST_DSR_STATES | ST_WORKING, 64, 265, 64, 265, "returned"},
    {STEP_REOPEN, "open", "DefectReopen", "FeatureReopen", false, true, 225, 280, ST_CANCELED | ST_RETURNED,
     ST_CANCELED | ST_RETURNED, 63, 264, 63, 264, "open"},
    {STEP_VERIFY, "verify", "DefectVerify", "FeatureVerify", false, false, 495, 501, ST_WORKING, ST_WORKING, 496,
     496, 496, 496, "verify"},
    {STEP_DESIGN, "design", "DefectDesign", "FeatureDesign", true, false, 1201, 284,
     ST_OPEN | ST_RETURNED | ST_DSR_STATES, ST_OPEN | ST_RETURNED | ST_DSR_STATES, 1204, 305, 1204, 305, "design"},
    {STEP_SIZE, "size", "DefectSize", "FeatureSize", true, false, 1203, 285, ST_DESIGN, ST_DESIGN, 1205, 307, 1205,
     307, "size"},
    {STEP_REVIEW, "review", "DefectReview", "FeatureReview", true, false, 1202, 286, ST_SIZE, ST_SIZE, 1206, 308,
     1206, 308, "review"},
};

// The step of a target word, or NULL: a word that names no step does
// nothing.
inline const ItemStep *itemStepFor(const char *target) {
    for (const ItemStep &s : itemSteps) {
        if (target != nullptr && strcmp(target, s.target) == 0) return &s;
    }
    return nullptr;
}
