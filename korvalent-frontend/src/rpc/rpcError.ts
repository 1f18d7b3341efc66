// The one error a node call fails with when the node answered it (a
// JSON-RPC error, an HTTP error status) or when the caller's time limit
// passed with a text of its own. Its message is the text callers and users
// have always read; what failed is in its fields, so nothing has to read a
// code back out of the text.

/**
 * What failed: the node refused the call with a JSON-RPC error ('node'),
 * answered with an HTTP error status ('http', its body's JSON-RPC error in
 * the fields when it carried one), did not answer within the time limit
 * ('timeout'), or could not be reached at all ('unreachable').
 */
export type RpcErrorKind = 'node' | 'http' | 'timeout' | 'unreachable';

export interface RpcErrorFields {
  kind: RpcErrorKind;
  /** The node's JSON-RPC error code; null when the node gave none. */
  code?: number | null;
  /** The node's own message, '' when it gave none. */
  reason?: string;
  /** The error's data member, as the node sent it. */
  data?: unknown;
  /** The HTTP status of an 'http' failure, else null. */
  status?: number | null;
}

export class RpcError extends Error {
  // Private, so that the fields are no own enumerable properties: the error
  // compares, logs and serialises as the plain Error of its message did.
  readonly #fields: RpcErrorFields;

  constructor(message: string, fields: RpcErrorFields, options?: ErrorOptions) {
    super(message, options);
    this.#fields = fields;
  }

  get kind(): RpcErrorKind {
    return this.#fields.kind;
  }

  get code(): number | null {
    return this.#fields.code ?? null;
  }

  get reason(): string {
    return this.#fields.reason ?? '';
  }

  get data(): unknown {
    return this.#fields.data;
  }

  get status(): number | null {
    return this.#fields.status ?? null;
  }
}
