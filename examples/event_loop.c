/* One thread, one epoll set, 100 connections: each runs a few queries with the non-blocking
 * query calls, and the loop sleeps in epoll_wait until some socket is ready (Linux).
 *
 *   event_loop [-h host] [-P port] [-u user] [-p password] [-D database] [-n connections]
 *
 * Connecting is done first, with the blocking call. Prints the rows each query returned in all,
 * and exits non-zero when a query failed. */
#define _DEFAULT_SOURCE 1
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>

#include "quarn.h"

#define MAX_CONNECTIONS 1000
#define QUERIES_EACH 5

static const char query[] = "SELECT name, population FROM city ORDER BY id";

struct connection {
  QUARN *handle;
  int state;        /* what the running query waits for */
  int queries_left; /* queries still to run */
};

/* Asks epoll to wake us for what the connection waits for. */
static int watch(int epoll_fd, struct connection *c, int op) {
  struct epoll_event event;
  memset(&event, 0, sizeof event);
  event.events = c->state == QUARN_POLL_WRITE ? EPOLLOUT : EPOLLIN;
  event.data.ptr = c;
  return epoll_ctl(epoll_fd, op, (int)quarn_get_socket(c->handle), &event);
}

/* A query has ended: counts its rows, and starts the next one. Returns -1 on failure. */
static int finish_and_start(struct connection *c, unsigned long *rows) {
  while (c->state == QUARN_POLL_OK) {
    QUARN_RES *result = quarn_store_result(c->handle);
    if (result == NULL) return -1;
    *rows += (unsigned long)quarn_num_rows(result);
    quarn_free_result(result);
    if (--c->queries_left == 0) return 0;
    c->state = quarn_query_start(c->handle, query, (uint32_t)strlen(query));
  }
  return c->state == QUARN_POLL_FAILED ? -1 : 0;
}

int main(int argc, char **argv) {
  const char *host = "127.0.0.1", *user = "root", *password = "", *database = NULL;
  unsigned port = 0;
  int count = 100, i, busy = 0, failures = 0, epoll_fd;
  unsigned long rows = 0;
  static struct connection connections[MAX_CONNECTIONS];

  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-h") == 0 && i + 1 < argc)
      host = argv[++i];
    else if (strcmp(argv[i], "-P") == 0 && i + 1 < argc)
      port = (unsigned)atoi(argv[++i]);
    else if (strcmp(argv[i], "-u") == 0 && i + 1 < argc)
      user = argv[++i];
    else if (strcmp(argv[i], "-p") == 0 && i + 1 < argc)
      password = argv[++i];
    else if (strcmp(argv[i], "-D") == 0 && i + 1 < argc)
      database = argv[++i];
    else if (strcmp(argv[i], "-n") == 0 && i + 1 < argc)
      count = atoi(argv[++i]);
  }
  if (count < 1 || count > MAX_CONNECTIONS) count = 100;
  epoll_fd = epoll_create1(0);
  if (epoll_fd < 0) return 1;

  for (i = 0; i < count; ++i) {
    struct connection *c = &connections[i];
    c->handle = quarn_init(NULL);
    if (c->handle == NULL ||
        !quarn_real_connect(c->handle, host, user, password, database, port, NULL, 0)) {
      fprintf(stderr, "connection %d: ERROR %u: %s\n", i, quarn_errno(c->handle),
              quarn_error(c->handle));
      return 1;
    }
    c->queries_left = QUERIES_EACH;
    c->state = quarn_query_start(c->handle, query, (uint32_t)strlen(query));
    if (finish_and_start(c, &rows) != 0) {
      ++failures;
      continue;
    }
    if (c->queries_left > 0) {
      if (watch(epoll_fd, c, EPOLL_CTL_ADD) != 0) return 1;
      ++busy;
    }
  }

  while (busy > 0) {
    struct epoll_event events[64];
    int n = epoll_wait(epoll_fd, events, 64, 10000), k;
    if (n <= 0) {
      fprintf(stderr, "no connection became ready\n");
      return 1;
    }
    for (k = 0; k < n; ++k) {
      struct connection *c = events[k].data.ptr;
      c->state = quarn_query_poll(c->handle);
      if (finish_and_start(c, &rows) != 0) {
        fprintf(stderr, "ERROR %u: %s\n", quarn_errno(c->handle), quarn_error(c->handle));
        ++failures;
      }
      if (c->state == QUARN_POLL_FAILED || c->queries_left == 0) {
        epoll_ctl(epoll_fd, EPOLL_CTL_DEL, (int)quarn_get_socket(c->handle), NULL);
        --busy;
      } else {
        watch(epoll_fd, c, EPOLL_CTL_MOD);
      }
    }
  }
  for (i = 0; i < count; ++i) quarn_close(connections[i].handle);
  printf("%d connections, %d queries each: %lu rows, %d failed\n", count, QUERIES_EACH, rows,
         failures);
  return failures != 0;
}
