#include "fileio/FIOHost.h"

#include "fileio/BuiltInClasses.h"

FIOHost::FIOHost()
{
    Initialize(false, false);
    AddRenderClass(std::make_shared<BuiltInRenderFileClass>(WebMRendererClass()), WebMRendererClass().classId);
    AddRenderClass(std::make_shared<BuiltInRenderFileClass>(SpeechRecognitionDataRendererClass()),
                   SpeechRecognitionDataRendererClass().classId);
}

FIOHost::~FIOHost() = default;
