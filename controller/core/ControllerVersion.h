#pragma once
// Version of the controller: splash window, log, settings package.
constexpr const char kControllerVersion[] = "2.7.0.671";
