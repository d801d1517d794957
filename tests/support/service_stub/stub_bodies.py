"""The texts the calling service sends: NOTIFY bodies and the rate header."""

import datetime
import math

from stub_sip import encode_value

# Event package -> Content-Type of its NOTIFY body.
CONTENT_TYPES = {
    "x-account-summary": "application/x-simple-account-summary",
    "x-call-detail": "application/x-simple-call-detail",
    "p-ucf": "application/p-ucf",
    "message-summary": "application/simple-message-summary",
}


def _params(pairs):
    return "".join(";%s=%s" % (k, encode_value(v)) for k, v in pairs if v is not None)


def account_status(account, name, full=True):
    pairs = [("x-account", name)]
    if full:
        pairs += [("x-caller-name", account.get("caller_name", "")),
                  ("x-caller-id", account.get("caller_id", ""))]
    return "X-Account-Status: %s%s" % (encode_value(account.get("status", "active")),
                                       _params(pairs))


def account_summary(account, name):
    plan = "X-Account-Plan: %d%s" % (int(account.get("balance", 0)), _params([
        ("x-type", account.get("plan_type", "cash")),
        ("x-currency", account.get("currency", "USD")),
        ("x-displaymask", account.get("display_mask", "")),
    ]))
    return account_status(account, name) + "\r\n" + plan + "\r\n"


def message_summary(account):
    m = account.get("messages", {})
    return "Messages-Waiting: %s\r\nVoice-Message: %d/%d\r\n" % (
        "yes" if m.get("waiting") else "no", int(m.get("new", 0)), int(m.get("old", 0)))


def ucf(account):
    return "UCF-Enabled: %s\r\n" % ("true" if account.get("ucf") else "false")


def rate_header(account, rate):
    time_left = rate.get("time_left", "MAX")
    return "%d%s" % (int(account.get("balance", 0)), _params([
        ("x-timeleft", time_left),
        ("x-plan", rate.get("plan", "")),
        ("x-currency", account.get("currency", "USD")),
        ("x-init-interval", rate.get("init_interval", 60)),
        ("x-init-rate", rate.get("init_rate", 0)),
        ("x-incr-interval", rate.get("incr_interval", 60)),
        ("x-incr-rate", rate.get("incr_rate", 0)),
        ("x-display-mask", account.get("display_mask", "")),
        ("x-e164code", rate.get("e164code", 0)),
        ("x-country", rate.get("country", "")),
    ]))


def call_cost(rate, seconds):
    """Cost in hundredths: the first interval at the initial rate, each
    started further interval at the increment rate."""
    if seconds <= 0:
        return 0
    cost = float(rate.get("init_rate", 0))
    init = max(1, int(rate.get("init_interval", 60)))
    incr = max(1, int(rate.get("incr_interval", 60)))
    if seconds > init:
        cost += math.ceil((seconds - init) / incr) * float(rate.get("incr_rate", 0))
    return int(round(cost * 100))


def call_detail(account, name, rate, call):
    """Body of the x-call-detail NOTIFY for a finished call."""
    started = datetime.datetime.fromtimestamp(call["start"], datetime.timezone.utc)
    record = "X-Call-Detail-Record: %d%s" % (int(account.get("balance", 0)), _params([
        ("x-dn", call["dialled"]),
        ("x-cost", call["cost"]),
        ("x-duration", call["duration"]),
        ("x-cdrid", call["cdr_id"]),
        ("x-callid", call["call_id"]),
        ("x-currency", account.get("currency", "USD")),
        ("x-date", started.strftime("%Y-%m-%d %H:%M:%S")),
        ("x-display-mask", account.get("display_mask", "")),
        ("x-country", rate.get("country", "")),
        ("x-isocode", rate.get("isocode", 0)),
    ]))
    return account_status(account, name, full=False) + "\r\n" + record + "\r\n"


def body_for(event, account, name, rate=None, call=None):
    if event == "x-account-summary":
        return account_summary(account, name)
    if event == "message-summary":
        return message_summary(account)
    if event == "p-ucf":
        return ucf(account)
    if event == "x-call-detail":
        return call_detail(account, name, rate, call) if call else ""
    raise ValueError("unknown event " + event)
