#pragma once

// The table of the assistant's long-lived objects. Each screen reaches the others
// through it, under the names the run knows them by; an object created later than
// the one asking is still null, exactly as the creation order allows.

#include "platform/clock.h"
#include "system/controller/core/endpoints.h"
#include "system/startup/formlist.h"

#define RQ_DECLARE_FORM(Class, name) class Class;
RQ_FORMS(RQ_DECLARE_FORM)
#undef RQ_DECLARE_FORM

struct Forms
{
    rq::Clock *clock = &rq::Clock::system(); // every wait of every screen
    rq::core::Endpoints endpoints = rq::core::Endpoints::fromBuild();
    // The folder of the running executable, where the state of an interrupted firmware
    // download waits for the next run; empty: the real one. A test world names its own
    // program folder, so that no test writes beside the test programs.
    QString executableFolder;

#define RQ_FORM_MEMBER(Class, name) Class *name = nullptr;
    RQ_FORMS(RQ_FORM_MEMBER)
#undef RQ_FORM_MEMBER
};
