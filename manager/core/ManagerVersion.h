#pragma once

// Version text of the manager, logged at start.
constexpr const char kManagerVersion[] = "2.7.0.671";
