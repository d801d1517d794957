/*
 * The call engine's public boundary, shared by the library and the program.
 *
 * The library exports only the functions telvane_ord_1 ... telvane_ord_93;
 * a host binds each with dlsym("telvane_ord_N"). Everything that crosses the
 * boundary is a plain value: 32-bit integers, one float, zero-terminated byte
 * strings, caller-owned buffers and function pointers. No exception crosses it.
 *
 * Event records keep their word structure (a ring of 32-bit words); fields
 * that hold a pointer are 64 bits wide and sit on 4-byte boundaries, which is
 * why the record structures are packed to 4 bytes.
 */
#ifndef TELVANE_TELVANE_H
#define TELVANE_TELVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TELVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define TELVANE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ---- Status codes ------------------------------------------------------ */

enum VrxStatus {
    VRX_SUCCESS = 0,
    VRX_CALL_STAT_UNKNOWN = 1,
    VRX_CALL_STAT_INITIAL = 2,
    VRX_CALL_STAT_TRYING = 3,
    VRX_CALL_STAT_SESSION_PROGRESS = 4,
    VRX_CALL_STAT_RINGING = 5,
    VRX_CALL_STAT_ANSWERED = 6,
    VRX_CALL_STAT_CONNECTED = 7,
    VRX_CALL_STAT_FAILED = 8,
    VRX_CALL_STAT_BUSY = 9,
    VRX_CALL_STAT_ENDED = 10,
    VRX_REGISTERED = 11,
    VRX_UNREGISTERED = 12,
    VRX_REGISTRATION_FAILED = 13,
    VRX_CALL_STAT_TRANSFERRING = 14,
    VRX_CALL_STAT_TRANSFER_REJECTED = 15,
    VRX_CALL_STAT_TRANSFER_COMPLETE = 16,
    VRX_CALL_STAT_SUCEEDED = 17,
    VRX_CALL_STAT_TRANSFER_CANCELED = 18,

    VRX_GIPSVE_ERROR = -1,
    VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE = -991,
    VRX_FAILED = -992,
    VRX_INCORRECT_CALL_STATE = -993,
    VRX_ERR_FAILED_TO_CREATE_CHANNEL = -994,
    VRX_EER_LISTENER_NOT_FOUND = -995,
    VRX_ERR_TOO_MANY_LISTENERS = -996,
    VRX_ERR_TOO_MANY_CALLS = -997,
    VRX_ERR_INVALID_CALL_ID = -998,
    VRX_ERR_ALREADY_INITIALIZED = -999,
    VRX_ERR_NOT_INITIALIZED = -1000,
    VRX_ERR_NOT_SUPPORTED = -2000
};

/* The reason text, before ": " and OpenSSL's own words, of a request that
   failed because the TLS server's certificate was refused (an unknown CA, an
   expired certificate, another host's name); its code is 503. */
#define VRX_REASON_CERTIFICATE_REFUSED "Server certificate refused"

/* ---- Engine parameters (SetConfig / GetConfig) ------------------------- */

/* Widths: a number is a little-endian integer of that many bytes (a flag is
   one byte, 0 = off); "text N" is a zero-terminated text in a field of N
   bytes; "list" is comma-separated dotted IPv4 addresses (up to 16). RO is
   read only, WO write only. */
enum VrxParameter {
    VRX_PARAM_BANDWIDTH_CLASS = 0,          /* 4: codec-list class 0..3 */
    VRX_PARAM_VOICE_ACTIVITY = 1,           /* 4: accepted and dropped, reads 0 */
    VRX_PARAM_ECHO_MODE = 2,                /* 4: echo-canceller mode (kit) */
    VRX_PARAM_ECHO_ON = 3,                  /* 4: echo canceller on (kit) */
    VRX_PARAM_GAIN_CONTROL = 4,             /* 4: automatic gain control (kit) */
    VRX_PARAM_CODEC_PREFERENCES = 5,        /* text 256 */
    VRX_PARAM_CNAME_FROM_USER = 6,          /* 1 */
    VRX_PARAM_UNUSED_7 = 7,                 /* refused both ways */
    VRX_PARAM_SIP_PORT_MIN = 8,             /* 4 */
    VRX_PARAM_USER_AGENT = 9,               /* text 128 */
    VRX_PARAM_RING_BACK_TONE = 10,          /* text 256 */
    VRX_PARAM_DISCOVERY_LOADED = 11,        /* 4, RO */
    VRX_PARAM_DISCOVERY_ON = 12,            /* 1 */
    VRX_PARAM_ANNOUNCED_NAME = 13,          /* text 64 */
    VRX_PARAM_ANNOUNCED_DESCRIPTION = 14,   /* text 64, WO */
    VRX_PARAM_SERVICE_TYPE = 15,            /* text 15, filtered */
    VRX_PARAM_RTP_PORT_MIN = 16,            /* 4, stored even */
    VRX_PARAM_TIMER_T1 = 17,                /* 4: milliseconds */
    VRX_PARAM_TIMER_T2 = 18,                /* 4: milliseconds */
    VRX_PARAM_TIMER_B = 19,                 /* 4: milliseconds */
    VRX_PARAM_TIMER_F = 20,                 /* 4: milliseconds */
    VRX_PARAM_SERVER_CHECK_ON = 21,         /* 1 */
    VRX_PARAM_SERVER_CHECK_PREFIX = 22,     /* text 128, stored in lower case */
    VRX_PARAM_REALM_CHECK_ON = 23,          /* 1 */
    VRX_PARAM_REALM = 24,                   /* text 64, stored in lower case */
    VRX_PARAM_INSTANCE_ID = 25,             /* text 65, RO */
    VRX_PARAM_USER_AGENT_SUFFIX = 26,       /* text 65 */
    VRX_PARAM_BEHIND_NAT = 27,              /* 1 */
    VRX_PARAM_BACK_OFF_FIRST_MS = 28,       /* 8 */
    VRX_PARAM_BACK_OFF_LARGEST_MS = 29,     /* 8 */
    VRX_PARAM_BUSY_TONE = 30,               /* text 256 */
    VRX_PARAM_CONGESTION_TONE = 31,         /* text 256 */
    VRX_PARAM_OFFER_RATE_INFO = 32,         /* 1: rate tag in Supported */
    VRX_PARAM_RATE_INFO_TAG = 33,           /* text 64 */
    VRX_PARAM_RATE_HEADER_NAME = 34,        /* text 64 */
    VRX_PARAM_STREAM_TRANSPORT = 35,        /* 1: TCP, or TLS with 36; read at Init */
    VRX_PARAM_SECURE_TRANSPORT = 36,        /* 1: TLS with 35; alone (DTLS) Init answers
                                               VRX_ERR_NOT_SUPPORTED */
    VRX_PARAM_LANGUAGE = 37,                /* text 8 */
    VRX_PARAM_APPEND_OS_VERSION = 38,       /* 1 */
    VRX_PARAM_PACKET_TIME = 39,             /* 4: milliseconds, 0 = none */
    VRX_PARAM_ADVERTISE_TIMER = 40,         /* 1 */
    VRX_PARAM_TUNNEL = 41,                  /* 1 */
    VRX_PARAM_TUNNEL_HOST = 42,             /* text 64 */
    VRX_PARAM_TUNNEL_PORT = 43,             /* 2 */
    VRX_PARAM_TUNNEL_FLAG = 44,             /* 1 */
    VRX_PARAM_SECOND_TUNNEL_HOST = 45,      /* text 64 */
    VRX_PARAM_KEEP_ALIVE_SECONDS = 46,      /* 4 */
    VRX_PARAM_LOCAL_ADDRESSES = 47,         /* list, RO */
    VRX_PARAM_DNS_SERVERS = 48,             /* list */
    VRX_PARAM_REQUIRE_CALL_DETAIL = 49,     /* 1: call-detail tag in Require */
    VRX_PARAM_CALL_DETAIL_TAG = 50,         /* text 64 */
    VRX_PARAM_SIP_PORT_MAX = 51,            /* 4 */
    VRX_PARAM_RTP_PORT_MAX = 52,            /* 4, stored odd when not 0 */
    VRX_PARAM_KIT_LAST_ERROR = 53,          /* 4, RO */
    VRX_PARAM_TRACE_FILE_ON = 54,           /* 1, WO */
    VRX_PARAM_TRACE_FILE_PATH = 55,         /* text 256, WO */
    VRX_PARAM_TRACE_FILE_MASK = 56,         /* 4, WO: VrxTraceLevel bits */
    VRX_PARAM_CAPTURE_FILE = 57,            /* text 256 */
    VRX_PARAM_MICROPHONE_FOLLOWS_MUTE = 58, /* 1 */
    VRX_PARAM_SCRAMBLING = 59,              /* 4: bit 0 SIP, bit 1 RTP */
    VRX_PARAM_COMPACT_HEADERS = 60,         /* 1 */
    VRX_PARAM_ANNEX_A = 61,                 /* 4 */
    VRX_PARAM_ANNEX_B = 62,                 /* 4 */
    VRX_PARAM_RECORDING_FORMAT = 63,        /* 1 */
    VRX_PARAM_KEEP_ALIVE_TTL = 64,          /* 4 */
    VRX_PARAM_TLS_CA_FILE = 65,             /* text 256: CA file trusted for SIP over TLS
                                               besides the system's store; read at Init */
    VRX_PARAM_COUNT = 66
};

/* ---- Engine trace levels ----------------------------------------------- */

/* A line's level argument: the low byte is a verbosity, the bits above it
   are categories. A line passes a mask (VRX_PARAM_TRACE_FILE_MASK) when its
   verbosity is at most the mask's low byte or it shares a category bit. */
enum VrxTraceLevel {
    VRX_TRACE_ESSENTIAL = 0,
    VRX_TRACE_DETAIL = 2,
    VRX_TRACE_API = 0x100,
    VRX_TRACE_SIP_SENT = 0x200,
    VRX_TRACE_SIP_RECEIVED = 0x400,
    VRX_TRACE_VOICE_KIT = 0x4000
};

/* Object kinds behind an id. */
enum VrxObjectKind {
    VRX_KIND_REGISTRATION = 1,
    VRX_KIND_INCOMING_CALL = 2,
    VRX_KIND_OUTGOING_CALL = 3,
    VRX_KIND_SUBSCRIPTION = 4,
    VRX_KIND_NETWORK_CHECK = 5
};

/* Results of a proxy callback. */
enum VrxProxyCallbackResult {
    ProxyCallback_Failed = 0,
    ProxyCallback_OK = 1,
    ProxyCallback_RetryLater = 2
};

/* ---- Event records ----------------------------------------------------- */

/* Ring size in 32-bit words. */
#define VRX_EVENT_RING_WORDS 20000

/* Record kinds (low half of a record's first word). */
enum VrxEventKind {
    VRX_EVENT_FILLER = 0,
    VRX_EVENT_INCOMING_CALL = 1,
    VRX_EVENT_CALL_STATUS = 2,
    VRX_EVENT_MESSAGE_SUMMARY = 3,
    VRX_EVENT_UCF_STATUS = 4,
    VRX_EVENT_ENGINE_NOTIFY = 5,
    VRX_EVENT_HOLD_STATUS = 6,
    VRX_EVENT_SERVICE_DISCOVERY = 7,
    VRX_EVENT_BALANCE_RESULT = 8,
    VRX_EVENT_RATE_INFO = 9,
    VRX_EVENT_DETAIL = 10,
    VRX_EVENT_SIP_MESSAGE = 11
};

/* Codes of OnCallDetail. */
enum VrxDetailCode {
    VRX_DETAIL_CALL_DETAIL_RECORD = 0,
    VRX_DETAIL_TRANSFER_CAPABILITY = 1,
    VRX_DETAIL_BALANCE = 2,
    VRX_DETAIL_RATE = 3,
    VRX_DETAIL_INCOMING_CALL = 4,
    VRX_DETAIL_CALL_STATUS = 5,
    VRX_DETAIL_UCF_STATUS = 6,
    VRX_DETAIL_MESSAGE_SUMMARY = 7,
    VRX_DETAIL_HOLD_STATUS = 8,
    VRX_DETAIL_ENGINE_NOTIFY = 9,
    VRX_DETAIL_SERVICE_DISCOVERY = 10,
    VRX_DETAIL_TOUCH_TONES_FINISHED = 11
};

/* Hold flags of kind 6. */
#define VRX_HOLD_LOCAL 0x1
#define VRX_HOLD_REMOTE 0x2

#pragma pack(push, 4)

/* First word of every record: kind and length in words (header included). */
typedef struct VrxEventHeader {
    uint16_t kind;
    uint16_t length_words;
} VrxEventHeader;

/* Kind 1. String copies follow in the order source, caller id, caller name, caller IP. */
typedef struct VrxIncomingCallEvent {
    int32_t call_id;
    const char* source_address;
    const char* caller_name;
    const char* caller_id;
    const char* caller_ip_address;
    int32_t registration_id;
    int32_t response_timeout;
} VrxIncomingCallEvent;

/* Kind 2 (and the block of detail code 5). */
typedef struct VrxCallStatusEvent {
    int32_t call_id;
    int32_t status;
    int32_t sip_code;
    const char* reason;
    int32_t warning_code;
    const char* warning_host;
    const char* warning_text;
} VrxCallStatusEvent;

/* Kind 3 (and detail code 7). */
typedef struct VrxMessageSummaryEvent {
    int32_t id;
    int32_t messages_waiting;
    int32_t new_messages;
    int32_t old_messages;
} VrxMessageSummaryEvent;

/* Kind 4 (and detail code 6). */
typedef struct VrxUcfStatusEvent {
    int32_t id;
    int32_t enabled;
} VrxUcfStatusEvent;

/* Kind 5 (and detail code 9). */
typedef struct VrxEngineNotifyEvent {
    int32_t id;
    const char* event;
    const char* mime_type;
    const char* mime_subtype;
    const char* contents;
} VrxEngineNotifyEvent;

/* Kind 6 (and detail code 8). */
typedef struct VrxHoldStatusEvent {
    int32_t call_id;
    int32_t flags;
} VrxHoldStatusEvent;

/* Kind 7 (and detail code 10). */
typedef struct VrxServiceDiscoveryEvent {
    uint8_t added;
    uint8_t reserved1[3];
    const char* name;
    const char* description;
    const char* address;
    uint16_t port;
    uint16_t reserved2;
} VrxServiceDiscoveryEvent;

/* Kind 8 (and detail code 2). Strings copied: currency, display mask,
   account status, account, caller id, caller name. */
typedef struct VrxBalanceEvent {
    int32_t query_id;
    int32_t balance;
    const char* currency;
    const char* display_mask;
    const char* account;
    const char* account_status;
    const char* caller_id;
    const char* caller_name;
} VrxBalanceEvent;

/* Kind 9 (and detail code 3). Reserved bytes are zero. */
typedef struct VrxRateInfoEvent {
    int32_t call_id;
    int32_t balance;
    int32_t time_left; /* -1 for "MAX" */
    const char* plan;
    const char* currency;
    int32_t initial_interval;
    double initial_rate;
    int32_t increment_interval;
    int32_t reserved1;
    double increment_rate;
    const char* display_mask;
    int32_t e164_country_code;
    const char* country;
    uint8_t reserved2[12];
} VrxRateInfoEvent;

/* Block of detail code 0. Strings copied: SIP call-id, cdr id, currency,
   date, dialled number, status, account, display mask, country. */
typedef struct VrxCallDetailRecord {
    int32_t call_id;
    const char* status;
    const char* account;
    int32_t balance;
    const char* dialled_number;
    int32_t cost;
    int32_t duration;
    const char* cdr_id;
    const char* sip_call_id;
    const char* currency;
    const char* date;
    const char* display_mask;
    const char* country;
    int32_t iso_country_code;
} VrxCallDetailRecord;

/* Block of detail code 1. */
typedef struct VrxTransferCapability {
    int32_t call_id;
    int32_t can_transfer;
} VrxTransferCapability;

/* Kind 10: the code, then the code's block. */
typedef struct VrxDetailEvent {
    int32_t code;
    /* block follows */
} VrxDetailEvent;

/* Kind 11: one SIP datagram. Addresses are IPv4 socket addresses
   (family 2, port and address in network order, 8 zero bytes). */
typedef struct VrxSipMessageEvent {
    uint8_t source_address[16];
    uint8_t destination_address[16];
    const char* text;  /* points at the bytes right behind this structure */
    int32_t direction; /* 0 sent, 1 received */
} VrxSipMessageEvent;

/* GetCodec: seven words in the original layout; the name pointer widened.
 * The name lives in one buffer of the engine that every GetCodec call
 * rewrites: it is valid until the next GetCodec, from any thread. Copy it. */
typedef struct VrxCodecInfo {
    int32_t reserved0;
    const char* name;
    int32_t reserved[5];
} VrxCodecInfo;

#pragma pack(pop)

/* GetRtcpStatistics: the voice kit's receive statistics of the call.
 *
 * Audio scales of the operations below: speaker and microphone volumes are
 * software gains of the voice kit, 0 (silent) to 255 (unity, the default),
 * linear in amplitude; larger values are taken as 255 and negative ones as 0.
 * Speech levels (GetInputLevel, GetOutputLevel) run 0 to 9, 5 dB a step from
 * each 10 ms frame's peak (0 below -45 dBFS, 9 at -5 dBFS and louder); they
 * take no engine lock and may be read from any thread. Output volume scales
 * run 0.0 to 10.0 (1.0 unity), clamped. Sound devices are numbered as the
 * program lists them (the n-th PortAudio device that can record, or play),
 * -1 the system's default. GetVersion cuts the text to the buffer and always
 * terminates it. A null out-pointer is refused (-1) and not written. */
typedef struct VrxRtcpStatistics {
    uint16_t fraction_lost;
    uint16_t reserved;
    uint32_t cumulative_lost;
    uint32_t extended_highest_sequence;
    uint32_t jitter_samples;
    uint32_t round_trip_ms;
} VrxRtcpStatistics;

TELVANE_STATIC_ASSERT(sizeof(void*) == 8, "pointer fields are laid out as 64-bit");
TELVANE_STATIC_ASSERT(sizeof(VrxEventHeader) == 4, "record header is one word");
TELVANE_STATIC_ASSERT(sizeof(VrxIncomingCallEvent) == 44, "kind 1 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxIncomingCallEvent, source_address) == 4, "kind 1 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxIncomingCallEvent, registration_id) == 36, "kind 1 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxCallStatusEvent) == 40, "kind 2 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxCallStatusEvent, reason) == 12, "kind 2 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxCallStatusEvent, warning_text) == 32, "kind 2 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxMessageSummaryEvent) == 16, "kind 3 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxUcfStatusEvent) == 8, "kind 4 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxEngineNotifyEvent) == 36, "kind 5 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxHoldStatusEvent) == 8, "kind 6 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxServiceDiscoveryEvent) == 32, "kind 7 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxServiceDiscoveryEvent, port) == 28, "kind 7 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxBalanceEvent) == 56, "kind 8 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxRateInfoEvent) == 88, "kind 9 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxRateInfoEvent, initial_rate) == 32, "kind 9 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxRateInfoEvent, increment_rate) == 48, "kind 9 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxRateInfoEvent, country) == 68, "kind 9 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxCallDetailRecord) == 92, "detail code 0 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxCallDetailRecord, iso_country_code) == 88,
                      "detail code 0 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxTransferCapability) == 8, "detail code 1 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxSipMessageEvent) == 44, "kind 11 layout");
TELVANE_STATIC_ASSERT(offsetof(VrxSipMessageEvent, direction) == 40, "kind 11 layout");
TELVANE_STATIC_ASSERT(sizeof(VrxCodecInfo) == 32, "codec record layout");
TELVANE_STATIC_ASSERT(sizeof(VrxRtcpStatistics) == 20, "RTCP statistics layout");

/* ---- Callbacks and the listener --------------------------------------- */

/* Called on the thread that queued an event, with the engine lock held.
   It must not wait for the thread that calls ProcessEvents. */
typedef void (*VrxNotifyCallback)(void);

/* Proxy selection; see VrxProxyCallbackResult. proxy_buffer holds
   proxy_buffer_size bytes and must be left zero-terminated. */
typedef int (*VrxProxyCallback)(int id, int last_code, const char* reason, int warning_code,
                                const char* warning_host, const char* warning_text,
                                char* proxy_buffer, int proxy_buffer_size, int* proxy_port,
                                int* local_sip_port, void* context, int* callback_state);

/* Ordinal 79: receives every OnCallDetail (code, block). */
typedef void (*VrxEventCallback)(int code, const void* block);

/* Ordinal 93: receives each SIP datagram record (kind 11). */
typedef void (*VrxSipMessageCallback)(const VrxSipMessageEvent* message);

/* Ordinal 78: the engine-wide media hook; may change the samples in place. */
typedef void (*VrxMediaHook)(int call_id, int hook_kind, int16_t* samples, int sample_count,
                             int sampling_rate_hz);

/* A listener: ten operations in slot order plus the listener's own context.
   A null operation is skipped. Strings and blocks are valid only during the
   call. The structure belongs to the host and must outlive its registration.
   RemoveListener returns once a call of the listener running on another
   thread has ended; called from inside a listener or another engine
   callback it does not wait, and the host frees the listener only after
   that callback has returned. Call it without holding a lock of the host's
   that the listener also takes: the listener's running call would wait for
   that lock, and RemoveListener for the call, for ever. */
typedef struct VrxCallListener {
    void* context;
    void (*OnIncomingCall)(void* context, int call_id, const VrxIncomingCallEvent* event);
    void (*OnCallStatus)(void* context, int call_id, int status, int sip_code, const char* reason,
                         int warning_code, const char* warning_host, const char* warning_text);
    void (*OnHoldStatus)(void* context, int call_id, int flags);
    void (*OnVoicemailStatus)(void* context, int id, int messages_waiting, int new_messages,
                              int old_messages);
    void (*OnUcfStatus)(void* context, int id, int enabled);
    void (*OnEngineNotify)(void* context, int id, const char* event, const char* mime_type,
                           const char* mime_subtype, const char* contents);
    void (*OnRendezvousStatus)(void* context, int added, const char* name, const char* description,
                               const char* address, int port);
    void (*OnBalanceQueryResult)(void* context, int query_id, const VrxBalanceEvent* event);
    void (*OnRateInfo)(void* context, int call_id, const VrxRateInfoEvent* event);
    void (*OnCallDetail)(void* context, int code, const void* block);
} VrxCallListener;

/* ---- The interface object (ordinal 1): operations in slot order -------- */

typedef struct QelSipEngine {
    int (*Init)(VrxNotifyCallback notify); /* 0 */
    int (*Terminate)(void);                /* 1 */
    int (*Call)(int* out_id, const char* destination, VrxProxyCallback proxy_callback,
                void* context, const char* user, const char* password, const char* display_name,
                const char* const* required_extensions); /* 2 */
    int (*CallPeer)(const char* destination, const char* proxy_host, int proxy_port,
                    const char* user, const char* password, const char* display_name,
                    const char* const* required_extensions);     /* 3 */
    int (*TouchTone)(int id, int key);                           /* 4 */
    int (*PlayTouchTone)(int key);                               /* 5 */
    int (*PlayTouchTones)(const char* digits);                   /* 6 */
    int (*StopPlayingTouchTones)(void);                          /* 7 */
    int (*MuteSpeaker)(int id, int mute);                        /* 8 */
    int (*Hangup)(int id);                                       /* 9 */
    int (*Ring)(int id);                                         /* 10 */
    int (*Answer)(int id);                                       /* 11 */
    int (*Reject)(int id, int sip_code);                         /* 12 */
    int (*PlayWavFile)(int id, const char* file_name, int loop); /* 13 */
    int (*StopPlayingWavFile)(int id);                           /* 14 */
    int (*Hold)(int id);                                         /* 15 */
    int (*Unhold)(int id);                                       /* 16 */
    int (*Redirect)(int id, const char* destination);            /* 17 */
    int (*TransferAttended)(int id, int other_id);               /* 18 */
    int (*TransferBlind)(int id, const char* destination);       /* 19 */
    int (*CancelTransfer)(int id);                               /* 20 */
    int (*CanTransfer)(int id);                                  /* 21 */
    int (*NotSupportedA)(int a, int b);                          /* 22 */
    int (*AddToConference)(int id, int enable);                  /* 23 */
    int (*NotSupportedB)(int a, int b);                          /* 24 */
    int (*NotSupportedC)(int a);                                 /* 25 */
    int (*NotSupportedD)(int a);                                 /* 26 */
    int (*QueryAccountBalance)(int* out_id, VrxProxyCallback proxy_callback, void* context,
                               const char* user, const char* password, int subscription_time,
                               int refresh_interval); /* 27 */
    int (*QueryAccountBalancePeer)(const char* proxy_host, int proxy_port, const char* user,
                                   const char* password, int subscription_time,
                                   int refresh_interval);                /* 28 */
    int (*GetInputLevel)(void);                                          /* 29 */
    int (*GetOutputLevel)(int id);                                       /* 30 */
    int (*GetECActivity)(void);                                          /* 31 */
    int (*MuteMic)(int id, int mute);                                    /* 32 */
    int (*GetSpeakerVolume)(void);                                       /* 33 */
    int (*SetSpeakerVolume)(int volume);                                 /* 34 */
    int (*SetOutputVolumeScale)(int id, float scale);                    /* 35 */
    int (*GetOutputVolumeScale)(int id, float* out_scale);               /* 36 */
    int (*GetMicVolume)(void);                                           /* 37 */
    int (*SetMicVolume)(int volume);                                     /* 38 */
    int (*SetSoundDevices)(int wave_in_device, int wave_out_device);     /* 39 */
    int (*CheckIfAudioIsAvailable)(int a, int b);                        /* 40 */
    int (*StartRecordingCall)(int id, const char* file_name);            /* 41 */
    int (*StopRecordingCall)(int id);                                    /* 42 */
    int (*NotSupportedE)(int id);                                        /* 43 */
    int (*NotSupportedF)(int id);                                        /* 44 */
    int (*GetVersion)(char* buffer, int buffer_size);                    /* 45 */
    int (*ReservedA)(int a);                                             /* 46 */
    int (*GetNofCodecs)(void);                                           /* 47 */
    int (*GetCodec)(int index, VrxCodecInfo* out_codec);                 /* 48 */
    int (*GetRtcpStatistics)(int id, VrxRtcpStatistics* out_statistics); /* 49 */
    int (*AddListener)(VrxCallListener* listener);                       /* 50 */
    int (*RemoveListener)(VrxCallListener* listener);                    /* 51 */
    int (*ListCalls)(int* out_ids, int capacity);                        /* 52 */
    int (*GetCallStatus)(int id);                                        /* 53 */
    int (*SetConfig)(int parameter, const void* data, int length);       /* 54 */
    int (*GetConfig)(int parameter, void* buffer, int length);           /* 55 */
    int (*Register)(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                    const char* password, int registration_time, const char* display_name,
                    const char* const* required_extensions, const char* contact_user,
                    const char* contact_host, int contact_port); /* 56 */
    int (*RegisterPeer)(const char* proxy_host, int proxy_port, const char* user,
                        const char* password, int registration_time, const char* display_name,
                        const char* const* required_extensions, const char* contact_user,
                        const char* contact_host, int contact_port); /* 57 */
    int (*Unregister)(int id);                                       /* 58 */
    int (*RegisterRefresh)(int id, int registration_time);           /* 59 */
    int (*ProcessEvents)(void);                                      /* 60 */
    int (*Subscribe)(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                     const char* password, const char* event, const char* mime_type,
                     const char* mime_subtype, int subscription_time,
                     int refresh_interval); /* 61 */
    int (*SubscribePeer)(const char* proxy_host, int proxy_port, const char* user,
                         const char* password, const char* event, const char* mime_type,
                         const char* mime_subtype, int subscription_time,
                         int refresh_interval);                                         /* 62 */
    int (*Unsubscribe)(int id);                                                         /* 63 */
    int (*NotSupportedG)(int a, int b, int c);                                          /* 64 */
    int (*NotSupportedH)(int a, int b, int c);                                          /* 65 */
    int (*Wizard_Init)(int a, int b);                                                   /* 66 */
    int (*Wizard_Terminate)(void);                                                      /* 67 */
    int (*Wizard_SetSoundDevices)(int wave_in_device, int wave_out_device);             /* 68 */
    int (*Wizard_SoundCardCheck)(void);                                                 /* 69 */
    int (*Wizard_SpeakerVolumeLevelCheck)(const char* file_name, int format, int mode); /* 70 */
    int (*Wizard_MicrophoneInputLevelCheck)(int mode);                                  /* 71 */
    int (*ReservedB)(void);                                                             /* 72 */
    int (*Wizard_QualityAssessment)(const char* file_name, int format, int length_ms);  /* 73 */
    int (*ReservedC)(int a, int b);                                                     /* 74 */
    int (*SetMediaProcessIn)(int id, int hook_kind);                                    /* 75 */
    int (*SetMediaProcessOut)(int id, int hook_kind);                                   /* 76 */
    int (*SetMediaHookContext)(VrxMediaHook hook);                                      /* 77 */
    int (*CheckNetwork)(int* out_id, VrxProxyCallback proxy_callback, void* context);   /* 78 */
    int (*CheckNetworkPeer)(const char* proxy_host, int proxy_port);                    /* 79 */
    int (*SetSipMessageCallback)(VrxSipMessageCallback callback);                       /* 80 */
} QelSipEngine;

/* ---- Exports ----------------------------------------------------------- */

/* Where two ordinals name one export, the second is the same function. */
const QelSipEngine* telvane_ord_1(void);     /* GetEngineInterface */
int telvane_ord_2(VrxNotifyCallback notify); /* Init */
int telvane_ord_3(void);                     /* Terminate */
int telvane_ord_4(const char* destination, const char* proxy_host, int proxy_port, const char* user,
                  const char* password, const char* display_name);
int telvane_ord_5(int* out_id, const char* destination, VrxProxyCallback proxy_callback,
                  void* context, const char* user, const char* password, const char* display_name);
int telvane_ord_6(int id, int key);                          /* TouchTone */
int telvane_ord_7(int key);                                  /* PlayTouchTone */
int telvane_ord_8(const char* digits);                       /* PlayTouchTones */
int telvane_ord_9(void);                                     /* StopPlayingTouchTones */
int telvane_ord_10(int id, int mute);                        /* MuteSpeaker (flag as a byte) */
int telvane_ord_11(int id);                                  /* Hangup */
int telvane_ord_12(int id);                                  /* Ring */
int telvane_ord_13(int id);                                  /* Answer */
int telvane_ord_14(int id);                                  /* Reject with 486 */
int telvane_ord_15(int id, int sip_code);                    /* Reject */
int telvane_ord_16(int id, const char* file_name, int loop); /* PlayWavFile (flag as a byte) */
int telvane_ord_17(int id);                                  /* StopPlayingWavFile */
int telvane_ord_18(int id);                                  /* Hold */
int telvane_ord_19(int id);                                  /* Unhold */
int telvane_ord_20(int id, const char* destination);         /* Redirect */
int telvane_ord_21(int id, const char* destination);         /* Transfer (blind) */
int telvane_ord_22(int id, int other_id);                    /* Transfer (attended) */
int telvane_ord_23(int id);                                  /* CanTransfer */
int telvane_ord_24(int a, int b);                            /* NotSupportedA, = 26 */
int telvane_ord_25(int id, int enable);                      /* AddToConference (flag as a byte) */
int telvane_ord_26(int a, int b);                            /* NotSupportedB */
int telvane_ord_27(int a);                                   /* NotSupportedC, = 28 */
int telvane_ord_28(int a);                                   /* NotSupportedD */
int telvane_ord_29(const char* proxy_host, int proxy_port, const char* user,
                   const char* password); /* QueryAccountBalancePeer (0, -1) */
int telvane_ord_30(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password);                        /* QueryAccountBalance (0, -1) */
int telvane_ord_31(void);                                        /* GetInputLevel */
int telvane_ord_32(int id);                                      /* GetOutputLevel */
int telvane_ord_33(void);                                        /* GetECActivity */
int telvane_ord_34(int id, int mute);                            /* MuteMic */
int telvane_ord_35(void);                                        /* GetSpeakerVolume */
int telvane_ord_36(int volume);                                  /* SetSpeakerVolume */
int telvane_ord_37(int id, float scale);                         /* SetOutputVolumeScale */
int telvane_ord_38(int id, float* out_scale);                    /* GetOutputVolumeScale */
int telvane_ord_39(void);                                        /* GetMicVolume */
int telvane_ord_40(int volume);                                  /* SetMicVolume */
int telvane_ord_41(int wave_in_device, int wave_out_device);     /* SetSoundDevices */
int telvane_ord_42(int a, int b);                                /* CheckIfAudioIsAvailable */
int telvane_ord_43(int id, const char* file_name);               /* StartRecordingCall */
int telvane_ord_44(int id);                                      /* StopRecordingCall */
int telvane_ord_45(int id);                                      /* NotSupportedE, = 46 */
int telvane_ord_46(int id);                                      /* NotSupportedF */
int telvane_ord_47(char* buffer, int buffer_size);               /* GetVersion */
int telvane_ord_48(int a);                                       /* ReservedA, = 72 */
int telvane_ord_49(void);                                        /* GetNofCodecs */
int telvane_ord_50(int index, VrxCodecInfo* out_codec);          /* GetCodec */
int telvane_ord_51(int id, VrxRtcpStatistics* out_statistics);   /* GetRtcpStatistics */
int telvane_ord_52(int* out_ids, int capacity);                  /* ListCalls */
int telvane_ord_53(int id);                                      /* GetCallStatus */
int telvane_ord_54(int parameter, const void* data, int length); /* SetConfig */
int telvane_ord_55(int parameter, void* buffer, int length);     /* GetConfig */
int telvane_ord_56(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   int registration_time); /* RegisterPeer, short */
int telvane_ord_57(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, int registration_time); /* Register, short */
int telvane_ord_58(int id);                        /* Unregister / Unsubscribe, = 64 */
int telvane_ord_59(int id, int registration_time); /* RegisterRefresh */
int telvane_ord_60(void);                          /* ProcessEvents */
VrxNotifyCallback telvane_ord_61(void);            /* CreateNotifyWindow, see below */
int telvane_ord_62(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   const char* event, const char* mime_type, const char* mime_subtype,
                   int subscription_time, int refresh_interval); /* SubscribePeer, = 85 */
int telvane_ord_63(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, const char* event, const char* mime_type,
                   const char* mime_subtype, int subscription_time,
                   int refresh_interval);                    /* Subscribe, = 86 */
int telvane_ord_64(int id);                                  /* Unsubscribe */
int telvane_ord_65(int a, int b, int c);                     /* NotSupportedG, = 66 */
int telvane_ord_66(int a, int b, int c);                     /* NotSupportedH */
int telvane_ord_67(int a, int b);                            /* Wizard_Init, = 69, 75 */
int telvane_ord_68(void);                                    /* Wizard_Terminate, = 70, 73 */
int telvane_ord_69(int wave_in_device, int wave_out_device); /* Wizard_SetSoundDevices */
int telvane_ord_70(void);                                    /* Wizard_SoundCardCheck */
int telvane_ord_71(const char* file_name, int format,
                   int mode); /* Wizard_SpeakerVolumeLevelCheck */
int telvane_ord_72(int mode); /* Wizard_MicrophoneInputLevelCheck */
int telvane_ord_73(void);     /* ReservedB */
int telvane_ord_74(const char* file_name, int format, int length_ms); /* Wizard_QualityAssessment */
int telvane_ord_75(int a, int b);                                     /* ReservedC */
int telvane_ord_76(int id, int hook_kind);                            /* SetMediaProcessIn */
int telvane_ord_77(int id, int hook_kind);                            /* SetMediaProcessOut */
int telvane_ord_78(VrxMediaHook hook);                                /* SetMediaHookContext */
int telvane_ord_79(VrxEventCallback callback);                        /* SetEventCallback */
int telvane_ord_80(const char* destination, const char* proxy_host, int proxy_port,
                   const char* user, const char* password, const char* display_name,
                   const char* const* required_extensions); /* CallPeer */
int telvane_ord_81(int* out_id, const char* destination, VrxProxyCallback proxy_callback,
                   void* context, const char* user, const char* password, const char* display_name,
                   const char* const* required_extensions); /* Call */
int telvane_ord_82(int id);                                 /* CancelTransfer */
int telvane_ord_83(VrxCallListener* listener);              /* AddListener */
int telvane_ord_84(VrxCallListener* listener);              /* RemoveListener */
int telvane_ord_85(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   const char* event, const char* mime_type, const char* mime_subtype,
                   int subscription_time, int refresh_interval); /* SubscribePeer */
int telvane_ord_86(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, const char* event, const char* mime_type,
                   const char* mime_subtype, int subscription_time,
                   int refresh_interval); /* Subscribe */
int telvane_ord_87(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   int registration_time, const char* display_name,
                   const char* const* required_extensions, const char* contact_user,
                   const char* contact_host, int contact_port); /* RegisterPeer */
int telvane_ord_88(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, int registration_time, const char* display_name,
                   const char* const* required_extensions, const char* contact_user,
                   const char* contact_host, int contact_port); /* Register */
int telvane_ord_89(const char* proxy_host, int proxy_port);     /* CheckNetworkPeer */
int telvane_ord_90(int* out_id, VrxProxyCallback proxy_callback, void* context); /* CheckNetwork */
int telvane_ord_91(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   int subscription_time, int refresh_interval); /* QueryAccountBalancePeer */
int telvane_ord_92(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, int subscription_time,
                   int refresh_interval);           /* QueryAccountBalance */
int telvane_ord_93(VrxSipMessageCallback callback); /* SetSipMessageCallback */

/* The notifier of ordinal 61 raises an event counter (eventfd) from any
   thread. Its descriptor, -1 before the first call of ordinal 61 or Init: a
   host that passed the notifier to Init polls it on its own thread and, when
   it is readable, reads its 8 bytes and calls ProcessEvents (ordinal 60).
   Ordinal 61 answers the notifier once; Init takes it when the host has not,
   so later calls answer null. */
int telvane_notify_fd(void);

/* ---- Interface slots and their exports ------------------------------- */

/* Each slot of QelSipEngine with the export ordinal that serves it, in slot
   order: X(slot, operation, ordinal). The library builds its interface
   object from this table and the program binds its slots by it. */
#define VRX_INTERFACE_SLOTS(X)                  \
    X(0, Init, 2)                               \
    X(1, Terminate, 3)                          \
    X(2, Call, 81)                              \
    X(3, CallPeer, 80)                          \
    X(4, TouchTone, 6)                          \
    X(5, PlayTouchTone, 7)                      \
    X(6, PlayTouchTones, 8)                     \
    X(7, StopPlayingTouchTones, 9)              \
    X(8, MuteSpeaker, 10)                       \
    X(9, Hangup, 11)                            \
    X(10, Ring, 12)                             \
    X(11, Answer, 13)                           \
    X(12, Reject, 15)                           \
    X(13, PlayWavFile, 16)                      \
    X(14, StopPlayingWavFile, 17)               \
    X(15, Hold, 18)                             \
    X(16, Unhold, 19)                           \
    X(17, Redirect, 20)                         \
    X(18, TransferAttended, 22)                 \
    X(19, TransferBlind, 21)                    \
    X(20, CancelTransfer, 82)                   \
    X(21, CanTransfer, 23)                      \
    X(22, NotSupportedA, 24)                    \
    X(23, AddToConference, 25)                  \
    X(24, NotSupportedB, 26)                    \
    X(25, NotSupportedC, 27)                    \
    X(26, NotSupportedD, 28)                    \
    X(27, QueryAccountBalance, 92)              \
    X(28, QueryAccountBalancePeer, 91)          \
    X(29, GetInputLevel, 31)                    \
    X(30, GetOutputLevel, 32)                   \
    X(31, GetECActivity, 33)                    \
    X(32, MuteMic, 34)                          \
    X(33, GetSpeakerVolume, 35)                 \
    X(34, SetSpeakerVolume, 36)                 \
    X(35, SetOutputVolumeScale, 37)             \
    X(36, GetOutputVolumeScale, 38)             \
    X(37, GetMicVolume, 39)                     \
    X(38, SetMicVolume, 40)                     \
    X(39, SetSoundDevices, 41)                  \
    X(40, CheckIfAudioIsAvailable, 42)          \
    X(41, StartRecordingCall, 43)               \
    X(42, StopRecordingCall, 44)                \
    X(43, NotSupportedE, 45)                    \
    X(44, NotSupportedF, 46)                    \
    X(45, GetVersion, 47)                       \
    X(46, ReservedA, 48)                        \
    X(47, GetNofCodecs, 49)                     \
    X(48, GetCodec, 50)                         \
    X(49, GetRtcpStatistics, 51)                \
    X(50, AddListener, 83)                      \
    X(51, RemoveListener, 84)                   \
    X(52, ListCalls, 52)                        \
    X(53, GetCallStatus, 53)                    \
    X(54, SetConfig, 54)                        \
    X(55, GetConfig, 55)                        \
    X(56, Register, 88)                         \
    X(57, RegisterPeer, 87)                     \
    X(58, Unregister, 58)                       \
    X(59, RegisterRefresh, 59)                  \
    X(60, ProcessEvents, 60)                    \
    X(61, Subscribe, 86)                        \
    X(62, SubscribePeer, 85)                    \
    X(63, Unsubscribe, 64)                      \
    X(64, NotSupportedG, 65)                    \
    X(65, NotSupportedH, 66)                    \
    X(66, Wizard_Init, 67)                      \
    X(67, Wizard_Terminate, 68)                 \
    X(68, Wizard_SetSoundDevices, 69)           \
    X(69, Wizard_SoundCardCheck, 70)            \
    X(70, Wizard_SpeakerVolumeLevelCheck, 71)   \
    X(71, Wizard_MicrophoneInputLevelCheck, 72) \
    X(72, ReservedB, 73)                        \
    X(73, Wizard_QualityAssessment, 74)         \
    X(74, ReservedC, 75)                        \
    X(75, SetMediaProcessIn, 76)                \
    X(76, SetMediaProcessOut, 77)               \
    X(77, SetMediaHookContext, 78)              \
    X(78, CheckNetwork, 90)                     \
    X(79, CheckNetworkPeer, 89)                 \
    X(80, SetSipMessageCallback, 93)

#ifdef __cplusplus
}
#endif

#endif /* TELVANE_TELVANE_H */
