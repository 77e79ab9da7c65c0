/* A Modbus server on libmodbus, so that what the driver does is checked
 * against a server that is neither ours nor pymodbus.
 *
 *     libmodbus_server tcp                on 127.0.0.1, a free port
 *     libmodbus_server rtu DEVICE BAUD    on a serial device, 8N1
 *
 * Unit 1, with coils 0 to 20 and discrete inputs 0 to 15, all off. Once it
 * serves it writes "ready" ("ready PORT" over TCP), then answers each command
 * on standard input with one line:
 *
 *     coil ADDRESS          -> 0 | 1
 *     input ADDRESS 0|1     -> ok, the discrete input set
 *     requests              -> how many requests to unit 1 it has taken
 *
 * Over TCP it serves one connection until it closes, then takes the next. It
 * ends when standard input ends. */

#define _POSIX_C_SOURCE 200809L

#include <modbus.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#define PROGRAM "libmodbus_server"

enum { COILS = 21, INPUTS = 16, UNIT = 1 };

static void Complain(const char *what, const char *why)
{
    fprintf(stderr, PROGRAM ": %s: %s\n", what, why);
}

static void ComplainModbus(const char *call)
{
    Complain(call, modbus_strerror(errno));
}

/* A socket listening on 127.0.0.1, on a port the system picks; -1 on failure. */
static int Listen(void)
{
    struct sockaddr_in address;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        Complain("socket", strerror(errno));
        return -1;
    }
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (struct sockaddr *)&address, sizeof address) != 0 || listen(fd, 4) != 0) {
        Complain("listening on 127.0.0.1", strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

static int Port(int listener)
{
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    if (getsockname(listener, (struct sockaddr *)&address, &length) != 0) {
        Complain("getsockname", strerror(errno));
        return 0;
    }
    return ntohs(address.sin_port);
}

static void Answer(const char *line, modbus_mapping_t *data, long requests)
{
    int address = 0, on = 0;
    char extra;
    if (sscanf(line, "coil %d %c", &address, &extra) == 1 && address >= 0 && address < COILS)
        printf("%d\n", data->tab_bits[address] ? 1 : 0);
    else if (sscanf(line, "input %d %d %c", &address, &on, &extra) == 2 && address >= 0
             && address < INPUTS && (on == 0 || on == 1)) {
        data->tab_input_bits[address] = (uint8_t)on;
        printf("ok\n");
    } else if (strcmp(line, "requests") == 0)
        printf("%ld\n", requests);
    else
        printf("error: no such command: %s\n", line);
}

/* Reads what standard input holds and answers each whole line; 0 once it has
 * ended. */
static int Command(char *pending, size_t *held, size_t size, modbus_mapping_t *data, long requests)
{
    const ssize_t got = read(STDIN_FILENO, pending + *held, size - *held - 1);
    if (got < 0)
        Complain("reading standard input", strerror(errno));
    if (got <= 0)
        return 0;
    *held += (size_t)got;
    pending[*held] = '\0';
    char *end;
    while ((end = strchr(pending, '\n')) != NULL) {
        *end = '\0';
        Answer(pending, data, requests);
        *held -= (size_t)(end + 1 - pending);
        memmove(pending, end + 1, *held + 1);
    }
    if (*held == size - 1) {
        Complain("reading standard input", "a command too long");
        return 0;
    }
    return 1;
}

/* Takes one request and answers it. 0 when the peer is gone: over TCP the
 * connection is closed, for the next; over RTU the line has ended. */
static int Serve(modbus_t *context, modbus_mapping_t *data, int rtu, long *requests)
{
    uint8_t request[MODBUS_MAX_ADU_LENGTH];
    const int length = modbus_receive(context, request);
    if (length > 0) {
        ++*requests;
        if (modbus_reply(context, request, length, data) < 0)
            ComplainModbus("modbus_reply");
        return 1;
    }
    if (length == 0) /* a request to another unit */
        return 1;
    if (errno == ECONNRESET) {
        if (rtu) {
            Complain("modbus_receive", "the serial line has ended");
            return 0;
        }
        modbus_close(context);
        return 1;
    }
    ComplainModbus("modbus_receive");
    if (!rtu) {
        /* What follows a frame that made no sense cannot be trusted either. */
        modbus_close(context);
    } else if (modbus_flush(context) < 0) {
        ComplainModbus("modbus_flush");
        return 0;
    }
    return 1;
}

static modbus_t *Rtu(const char *device, const char *speed)
{
    char *end;
    const long baud = strtol(speed, &end, 10);
    if (*speed == '\0' || *end != '\0' || baud <= 0 || baud > 4000000) {
        fprintf(stderr, PROGRAM ": no speed: %s\n", speed);
        return NULL;
    }
    modbus_t *context = modbus_new_rtu(device, (int)baud, 'N', 8, 1);
    if (!context)
        ComplainModbus("modbus_new_rtu");
    return context;
}

/* The server's context, set to its unit and serving: over TCP with
 * `listener` listening, over RTU with its device open. */
static modbus_t *Context(int argc, char **argv, int *listener)
{
    modbus_t *context = NULL;
    if (argc == 2 && strcmp(argv[1], "tcp") == 0) {
        *listener = Listen();
        if (*listener < 0)
            return NULL;
        /* The address is only for modbus_connect, which a server never calls. */
        context = modbus_new_tcp("127.0.0.1", MODBUS_TCP_DEFAULT_PORT);
        if (!context)
            ComplainModbus("modbus_new_tcp");
    } else if (argc == 4 && strcmp(argv[1], "rtu") == 0)
        context = Rtu(argv[2], argv[3]);
    else
        fprintf(stderr, "usage: " PROGRAM " tcp | " PROGRAM " rtu DEVICE BAUD\n");
    if (!context)
        return NULL;
    if (modbus_set_slave(context, UNIT) != 0) {
        ComplainModbus("modbus_set_slave");
        modbus_free(context);
        return NULL;
    }
    if (*listener < 0 && modbus_connect(context) != 0) {
        fprintf(stderr, PROGRAM ": cannot open %s: %s\n", argv[2], modbus_strerror(errno));
        modbus_free(context);
        return NULL;
    }
    return context;
}

/* Serves requests and commands until standard input ends: 0, or 1 when the
 * server could not go on. */
static int Run(modbus_t *context, modbus_mapping_t *data, int listener)
{
    const int rtu = listener < 0;
    int port = 0;
    if (!rtu && (port = Port(listener)) == 0)
        return 1;
    if (rtu)
        printf("ready\n");
    else
        printf("ready %d\n", port);
    char pending[256];
    size_t held = 0;
    long requests = 0;
    for (;;) {
        const int peer = modbus_get_socket(context);
        const int watched = peer >= 0 ? peer : listener;
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(STDIN_FILENO, &ready);
        FD_SET(watched, &ready);
        if (select(watched + 1, &ready, NULL, NULL, NULL) < 0) {
            if (errno == EINTR)
                continue;
            Complain("select", strerror(errno));
            return 1;
        }
        if (FD_ISSET(STDIN_FILENO, &ready)
            && !Command(pending, &held, sizeof pending, data, requests))
            return 0;
        if (!FD_ISSET(watched, &ready))
            continue;
        if (watched == listener) {
            if (modbus_tcp_accept(context, &listener) < 0)
                ComplainModbus("modbus_tcp_accept");
        } else if (!Serve(context, data, rtu, &requests))
            return 1;
    }
}

int main(int argc, char **argv)
{
    /* Each answer on its own line at once: the tests wait for it. */
    if (setvbuf(stdout, NULL, _IOLBF, 0) != 0 || signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        Complain("setting up", strerror(errno));
        return 1;
    }
    modbus_mapping_t *data = modbus_mapping_new(COILS, INPUTS, 0, 0);
    if (!data) {
        ComplainModbus("modbus_mapping_new");
        return 1;
    }
    int listener = -1;
    modbus_t *context = Context(argc, argv, &listener);
    const int status = context ? Run(context, data, listener) : 1;
    if (context) {
        modbus_close(context);
        modbus_free(context);
    }
    modbus_mapping_free(data);
    if (listener >= 0)
        close(listener);
    return status;
}
