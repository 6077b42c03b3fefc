// The shape of the AVC pipeline for one set of settings: the picture counts
// of the frame store, the stage types with their instances, parallel modes
// and working memory, the unit ids in registration order and the extra
// memory blocks. A pure function of the settings, run at every plan.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tvcore {

struct AvcCoreSettings;

// What the plan reads of the settings.
struct AvcTaskPlanInputs {
    int width = 0, height = 0;
    int chromaFormat = 1;
    bool fieldCoding = false;
    int subGop = 1;              // M, id 16003
    int references = 1;          // R, id 20511
    int gopValue = 0;            // G, id 3585
    int timeScale = 0, frameDuration = 0;
    int lookAhead = 0;           // A, id 1068
    bool shortLookAhead = false; // id 7852: a third of a second in place of a fifth
    bool lookAheadExtra = false;
    bool bDelay = false;
    int slices = 1;              // S, id 1042
    int sliceBands = 1;          // S2, id 1043
    int encodingMode = 0;        // E, id 4292
    int inputFrames = 0;         // N, id 989
    int delay = 1;               // K
    bool fixedAuSize = false;
    int auSizeMode = 0;          // id 61276
    int byte31286 = 0;           // id 31286
    bool externalParams = false; // id 35448 = 1
    int reconstructionStore = 0; // id 37173
    int rowsPerBand = 0;         // id 18203
    int unitCountFrame = 1, unitCountField = 1, unitSelector = 0;
    int threadLimit = 1;
    bool cabac = true;
    int profile = 100;
    int lumaDepth = 8, chromaDepth = 8, depthByte = 0;
    int extraListFirst = 0;      // first word of the settings' extra list, 0 without one
};

AvcTaskPlanInputs TaskPlanInputs(const AvcCoreSettings& settings);

constexpr int kTaskTypes = 19;
constexpr int kMaxRegisteredIds = 1024;
// What a registration answers when a table is full.
constexpr uint32_t kPlanRegistrationFailed = 0x81000000u;

struct TaskTypeConfig {
    uint8_t parallelMode = 0; // 0 one object, 1 one per instance, 2 parts of the picture
    uint8_t partner = 0;
    uint8_t partneredBy = 0;
    uint8_t instances = 0;
    uint32_t workingSize = 0; // per instance, a multiple of 32
    uint8_t subInstances = 0;
};

struct PlannedUnit {
    uint32_t id;           // type | instance << 8
    const char* className; // the task class that the id constructs
};

struct PlannedMemoryBlock {
    int id;
    uint32_t bytes;
};

// The picture counts the frame store allocates by.
struct FrameStorePlan {
    std::array<uint16_t, 14> counts{};
    std::vector<uint8_t> bytes;
    uint16_t inputFrames = 0;
};

struct AvcTaskPlan {
    FrameStorePlan store;
    std::array<TaskTypeConfig, kTaskTypes> types{};
    std::vector<PlannedUnit> units;
    std::vector<PlannedMemoryBlock> blocks;
    uint32_t messageSlots = 0; // option 2324
    bool idListFull = false;

    const PlannedUnit* Find(uint32_t id) const;
    bool Has(int type) const { return Find(uint32_t(type)) != nullptr; }
};

// Instances and parallel mode of a task type: a pure function of the inputs.
void GetTaskParallelism(const AvcTaskPlanInputs& in, int type, int& instances, int& parallelMode);

AvcTaskPlan PlanAvcTasks(const AvcTaskPlanInputs& in);

} // namespace tvcore
