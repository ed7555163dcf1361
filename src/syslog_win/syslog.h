/* A syslog client for Windows, with the POSIX interface.
 *
 * openlog, syslog and closelog as on POSIX, each message sent as one RFC 3164
 * datagram over UDP to a syslog server: 127.0.0.1 port 514, or the
 * host[:port] in the environment variable SYSLOG_SERVER (a numeric IPv6
 * address goes in brackets: [::1]:514). The server is resolved once, when the
 * client opens, by openlog or by the first syslog. Of a name with several
 * addresses the first that does not refuse an empty datagram is used, and
 * the next when a send is refused later. A setting that cannot be read, or a
 * host that cannot be resolved, sends nothing and is told once on standard
 * error. A priority value without facility bits gets openlog's facility, or
 * LOG_USER when that is 0. A message is formatted with printf semantics into
 * a fixed buffer and sent whole up to 1024 bytes, a longer one cut to 1024;
 * nothing is allocated per message and a lost message is not reported. */
#ifndef SYSLOG_BURST_SYSLOG_WIN_SYSLOG_H_
#define SYSLOG_BURST_SYSLOG_WIN_SYSLOG_H_

/* Levels. */
#define LOG_EMERG 0
#define LOG_ALERT 1
#define LOG_CRIT 2
#define LOG_ERR 3
#define LOG_WARNING 4
#define LOG_NOTICE 5
#define LOG_INFO 6
#define LOG_DEBUG 7

/* Facilities, already shifted into place. */
#define LOG_KERN (0 << 3)
#define LOG_USER (1 << 3)
#define LOG_MAIL (2 << 3)
#define LOG_DAEMON (3 << 3)
#define LOG_AUTH (4 << 3)
#define LOG_SYSLOG (5 << 3)
#define LOG_LPR (6 << 3)
#define LOG_NEWS (7 << 3)
#define LOG_UUCP (8 << 3)
#define LOG_CRON (9 << 3)
#define LOG_AUTHPRIV (10 << 3)
#define LOG_FTP (11 << 3)
#define LOG_LOCAL0 (16 << 3)
#define LOG_LOCAL1 (17 << 3)
#define LOG_LOCAL2 (18 << 3)
#define LOG_LOCAL3 (19 << 3)
#define LOG_LOCAL4 (20 << 3)
#define LOG_LOCAL5 (21 << 3)
#define LOG_LOCAL6 (22 << 3)
#define LOG_LOCAL7 (23 << 3)

#define LOG_PRIMASK 0x07
#define LOG_FACMASK 0x03f8
#define LOG_PRI(p) ((p)&LOG_PRIMASK)
#define LOG_MAKEPRI(facility, level) ((facility) | (level))

/* openlog options. LOG_PID adds the process id after the ident; the others
 * are accepted and have no effect here. */
#define LOG_PID 0x01
#define LOG_CONS 0x02
#define LOG_ODELAY 0x04
#define LOG_NDELAY 0x08
#define LOG_NOWAIT 0x10
#define LOG_PERROR 0x20

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the ident (kept as the pointer given; NULL: the program's name), the
 * options and the default facility, and opens the client. */
void openlog(const char* ident, int option, int facility);

/* Formats one message and sends it; opens the client first if needed. */
void syslog(int priority, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* Closes the client; a later syslog opens it again. */
void closelog(void);

#ifdef __cplusplus
}
#endif

#endif /* SYSLOG_BURST_SYSLOG_WIN_SYSLOG_H_ */
