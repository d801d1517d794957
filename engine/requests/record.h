#pragma once

struct sip_msg;

namespace telvane {

struct CallObject;

// Keeps what an object reports next from a message it received: the first
// Warning (code, agent, text); for a response its code and reason phrase;
// for a NOTIFY the reason of its Subscription-State.
void RecordMessage(CallObject& object, const struct sip_msg* msg);

// The last failure when libre gave an error instead of an answer.
void RecordError(CallObject& object, int error);

}  // namespace telvane
