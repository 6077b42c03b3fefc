#pragma once
// A simulated server tells the manager about its clips as a real one does:
// each clip change of its model goes out on its push connection as an
// insert, update or delete of the clip's file entry.

class SimPushClient;
class SimServerModel;

// From now on every clip change of model is sent on push (nothing while the
// connection is closed). push must outlive the model's observer.
void ForwardClipChanges(SimServerModel& model, SimPushClient* push);
